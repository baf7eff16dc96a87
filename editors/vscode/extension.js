'use strict';
// Starts `qtrc lsp` for description files. Everything a user sees comes
// from the server; this file only passes it the settings.
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

const LANGUAGE = 'qtr-description';
let client;

// The `qtrc` section as the server reads it, also from initializationOptions.
function qtrcSettings() {
    const config = vscode.workspace.getConfiguration('qtrc');
    return {
        charset: config.get('charset', 'cp932'),
        lint: { disable: config.get('lint.disable', []) },
    };
}

function startClient() {
    const command = vscode.workspace.getConfiguration('qtrc').get('path') || 'qtrc';
    const server = { command, args: ['lsp'], transport: TransportKind.stdio };
    client = new LanguageClient('qtrc', 'qtrc lsp', server, {
        documentSelector: [{ language: LANGUAGE }],
        initializationOptions: qtrcSettings(),
        // Sends didChangeConfiguration when a qtrc setting changes;
        // workspace/configuration requests are answered from the same section.
        synchronize: { configurationSection: 'qtrc' },
    });
    return client.start();
}

async function activate(context) {
    context.subscriptions.push(vscode.workspace.onDidChangeConfiguration(async (event) => {
        // Another program needs another process.
        if (event.affectsConfiguration('qtrc.path') && client) {
            await client.stop();
            await startClient();
        }
    }));
    context.subscriptions.push(vscode.commands.registerCommand('qtrc.restartServer', async () => {
        if (client) await client.stop();
        await startClient();
    }));
    await startClient();
}

function deactivate() {
    return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
