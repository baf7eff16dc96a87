'use strict';
// Starts `qtrc lsp` for description files. Everything a user sees comes
// from the server; this file only passes it the settings.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

const LANGUAGE = 'qtr-description';
let client;
// One channel for every client the extension starts, so a restart adds no
// channel of its own.
let output;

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
    // No transport named: the client then talks over the process's standard
    // input and output and adds nothing to the arguments (naming stdio adds
    // --stdio, which is no option of qtrc lsp).
    const server = { command, args: ['lsp'] };
    client = new LanguageClient('qtrc', 'qtrc lsp', server, {
        documentSelector: [{ language: LANGUAGE }],
        outputChannel: output,
        initializationOptions: qtrcSettings(),
        // Sends didChangeConfiguration when a qtrc setting changes;
        // workspace/configuration requests are answered from the same section.
        synchronize: { configurationSection: 'qtrc' },
    });
    return client.start();
}

// A client whose server never started, or crashed for good, cannot be
// stopped or started again: a new one takes its place. A server that fails
// to start is told once, by the client, in a notification and in the
// qtrc lsp channel.
async function restartClient() {
    const old = client;
    client = undefined;
    if (old && old.needsStop()) await old.stop();
    await startClient().catch(() => undefined);
}

async function activate(context) {
    output = vscode.window.createOutputChannel('qtrc lsp');
    context.subscriptions.push(output);
    context.subscriptions.push(vscode.workspace.onDidChangeConfiguration(async (event) => {
        // Another program needs another process.
        if (event.affectsConfiguration('qtrc.path')) await restartClient();
    }));
    context.subscriptions.push(vscode.commands.registerCommand('qtrc.restartServer', restartClient));
    // The extension stays active when the server fails to start, so a
    // corrected qtrc.path or the restart command can start it later.
    await restartClient();
}

function deactivate() {
    return client && client.needsStop() ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
