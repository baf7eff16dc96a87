'use strict';
// Starts `qtrc lsp` for description files. Everything a user sees comes
// from the server; this file only passes it the settings. The client
// sends VS Code's display language as initialize's locale, and the server
// speaks it; the extension's own words are in package.nls.*.json and
// l10n/.
const path = require('path');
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
        hover: { imagePage: config.get('hover.imagePage', true) },
    };
}

// The server ends the hover on a keyword with a file: link to the
// statement's place in the page of the image it writes. VS Code would open
// that page's HTML as text: the link becomes a command that shows the page
// in a panel beside the text. The hover is trusted for that command alone.
const PAGE_LINK = /\]\((file:\/\/[^()\s#]+\.html)#line-(\d+)\)/g;
const SHOW_PAGE = 'qtrc.showImagePage';

function withPageCommand(hover) {
    if (!hover || !Array.isArray(hover.contents)) return hover;
    hover.contents = hover.contents.map((content) => {
        if (!(content instanceof vscode.MarkdownString) || !content.value.match(PAGE_LINK)) return content;
        const value = content.value.replace(PAGE_LINK, (_, page, line) =>
            `](command:${SHOW_PAGE}?${encodeURIComponent(JSON.stringify([page, Number(line)]))})`);
        const trusted = new vscode.MarkdownString(value, content.supportThemeIcons);
        trusted.isTrusted = { enabledCommands: [SHOW_PAGE] };
        return trusted;
    });
    return hover;
}

// Only a page the server wrote: an .html file in its folder of pages
// (qtrc-pages, or qtrc-pages-UID), whatever else a hover's text holds.
function isServersPage(file) {
    return file.scheme === 'file' && file.fsPath.endsWith('.html') &&
        /^qtrc-pages(-\d+)?$/.test(path.basename(path.dirname(file.fsPath)));
}

let pagePanel;
async function showImagePage(page, line) {
    const file = typeof page === 'string' ? vscode.Uri.parse(page) : undefined;
    if (!file || !isServersPage(file) || !Number.isInteger(line) || line < 1) return;
    const html = Buffer.from(await vscode.workspace.fs.readFile(file)).toString('utf8');
    const title = vscode.l10n.t('{0}: image', path.basename(file.fsPath).replace(/-[0-9a-f]{16}\.html$/, ''));
    if (!pagePanel) {
        pagePanel = vscode.window.createWebviewPanel('qtrc.imagePage', title,
            { viewColumn: vscode.ViewColumn.Beside, preserveFocus: true },
            { enableScripts: true, localResourceRoots: [] });
        pagePanel.onDidDispose(() => { pagePanel = undefined; });
    }
    pagePanel.title = title;
    // The page selects the line its address names (#line-N) when it opens;
    // a panel's page has no address of its own, so it is given that one
    // before the page's own script reads it.
    const at = `<script>history.replaceState(null, '', '#line-${line}');</script>`;
    pagePanel.webview.html = html.replace(/<head>/i, (head) => head + at);
    pagePanel.reveal(vscode.ViewColumn.Beside, true);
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
        middleware: {
            provideHover: async (document, position, token, next) => withPageCommand(await next(document, position, token)),
        },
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
    context.subscriptions.push(vscode.commands.registerCommand(SHOW_PAGE, showImagePage));
    // The extension stays active when the server fails to start, so a
    // corrected qtrc.path or the restart command can start it later.
    await restartClient();
}

function deactivate() {
    return client && client.needsStop() ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
