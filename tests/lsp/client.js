// Starting qtrc lsp and talking to it: through vscode-jsonrpc (the
// library VS Code's client is built on) and as raw bytes, for what a
// library would never send.
'use strict';
const { spawn } = require('node:child_process');
const rpc = require('vscode-jsonrpc/node');


// QTRC: the program; QTRC_RUNNER: a command to run it through (Wine).
// `qtrc lsp`, or qtrc with other arguments.
function serverCommand(qtrcArgs = ['lsp']) {
  const program = process.env.QTRC;
  if (!program) throw new Error('set QTRC to the qtrc program');
  const runner = (process.env.QTRC_RUNNER || '').split(' ').filter(Boolean);
  return runner.length ? [runner[0], [...runner.slice(1), program, ...qtrcArgs]] : [program, qtrcArgs];
}

// The variables that choose qtrc's language; a client given `env` starts
// its server with these from `env` alone.
const languageVariables = ['LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'LANG'];

function environment(env) {
  if (!env) return process.env;
  const out = { ...process.env };
  for (const name of languageVariables) delete out[name];
  return { ...out, ...env };
}

function startProcess(env = undefined) {
  const [command, args] = serverCommand();
  const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'], env: environment(env) });
  child.stderrText = '';
  child.stderr.on('data', (d) => { child.stderrText += d; });
  child.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return child;
}

const uri = (name) => `file:///descriptions/${name}`;

// What editors offer in initialize, in their own shape (trimmed to what
// a server may choose by). VS Code 1.100's client pulls diagnostics;
// Neovim 0.7's takes pushed ones only and names no position encoding.
const capabilities = {
  vscode: {
    general: { positionEncodings: ['utf-16'] },
    workspace: { configuration: true, diagnostics: { refreshSupport: true }, workspaceFolders: true },
    textDocument: {
      synchronization: { dynamicRegistration: true, willSave: true, willSaveWaitUntil: true, didSave: true },
      publishDiagnostics: { relatedInformation: true, versionSupport: false, tagSupport: { valueSet: [1, 2] },
        codeDescriptionSupport: true, dataSupport: true },
      diagnostic: { dynamicRegistration: true, relatedDocumentSupport: false },
      hover: { dynamicRegistration: true, contentFormat: ['markdown', 'plaintext'] },
      codeAction: { dynamicRegistration: true, isPreferredSupport: true, dataSupport: true,
        codeActionLiteralSupport: { codeActionKind: { valueSet: ['', 'quickfix', 'refactor', 'source'] } } },
      semanticTokens: { dynamicRegistration: true, requests: { range: true, full: { delta: true } },
        tokenTypes: ['keyword', 'number', 'string', 'comment', 'macro'], tokenModifiers: [], formats: ['relative'] },
      inlayHint: { dynamicRegistration: true },
    },
  },
  neovim07: {
    workspace: { configuration: true, applyEdit: true, workspaceFolders: true,
      symbol: { dynamicRegistration: false }, workspaceEdit: { resourceOperations: ['rename', 'create', 'delete'] } },
    textDocument: {
      synchronization: { dynamicRegistration: false, willSave: false, willSaveWaitUntil: false, didSave: true },
      publishDiagnostics: { relatedInformation: true, tagSupport: { valueSet: [1, 2] } },
      hover: { dynamicRegistration: false, contentFormat: ['markdown', 'plaintext'] },
      codeAction: { dynamicRegistration: false, isPreferredSupport: true, dataSupport: true,
        codeActionLiteralSupport: { codeActionKind: { valueSet: ['', 'quickfix', 'refactor', 'source'] } } },
      completion: { dynamicRegistration: false, completionItem: { snippetSupport: false } },
      references: { dynamicRegistration: false },
      documentSymbol: { dynamicRegistration: false, hierarchicalDocumentSymbolSupport: true },
    },
    window: { workDoneProgress: true, showMessage: { messageActionItem: { additionalPropertiesSupport: false } } },
  },
};

// A connected client. `diagnostics(uri)` waits for the next publish for
// the document.
// Without capabilities of its own a client offers Neovim 0.7's. `locale`
// is the client's user interface language; `env` the language variables
// of the server's environment (else the test's own).
async function connect({ capabilities: offered = capabilities.neovim07, initializationOptions, onConfiguration, locale, env } = {}) {
  const child = startProcess(env);
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
  const waiting = new Map();
  const published = new Map();
  const logs = [];
  connection.onNotification('textDocument/publishDiagnostics', (params) => {
    published.set(params.uri, params);
    const w = waiting.get(params.uri);
    if (w) { waiting.delete(params.uri); w(params); }
  });
  connection.onNotification('window/logMessage', (params) => logs.push(params.message));
  connection.onRequest('workspace/configuration', (params) => (onConfiguration ? onConfiguration(params) : [null]));
  connection.listen();
  const result = await connection.sendRequest('initialize', {
    processId: process.pid, rootUri: null, capabilities: offered, initializationOptions, locale,
  });
  await connection.sendNotification('initialized', {});
  const client = {
    child, connection, result, logs, published,
    diagnostics(docUri, timeout = 20000) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no diagnostics for ${docUri}`)), timeout);
        waiting.set(docUri, (p) => { clearTimeout(timer); resolve(p.diagnostics); });
      });
    },
    async open(name, text, timeout = undefined) {
      const docUri = uri(name);
      const next = client.diagnostics(docUri, timeout);
      await connection.sendNotification('textDocument/didOpen', {
        textDocument: { uri: docUri, languageId: 'qtr', version: 1, text },
      });
      return { uri: docUri, diagnostics: await next };
    },
    async change(docUri, version, contentChanges) {
      const next = client.diagnostics(docUri);
      await connection.sendNotification('textDocument/didChange', { textDocument: { uri: docUri, version }, contentChanges });
      return next;
    },
    request(method, params) { return connection.sendRequest(method, params); },
    at(docUri, line, character) { return { textDocument: { uri: docUri }, position: { line, character } }; },
    async close() {
      await connection.sendRequest('shutdown');
      await connection.sendNotification('exit');
      const code = await child.exited;
      connection.dispose();
      return code;
    },
  };
  return client;
}

// Raw framing: messages in, every message out.
function frame(body) {
  const bytes = Buffer.isBuffer(body) ? body : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
  return Buffer.concat([Buffer.from(`Content-Length: ${bytes.length}\r\n\r\n`), bytes]);
}

// Sends the bytes, closes the input, and reads every message the server
// wrote before it ended; each must be valid JSON-RPC framing. A number
// among the chunks is a pause of that many milliseconds.
async function rawSession(chunks) {
  const child = startProcess();
  let out = Buffer.alloc(0);
  child.stdout.on('data', (d) => { out = Buffer.concat([out, d]); });
  child.stdin.on('error', () => {});
  for (const c of chunks) {
    if (typeof c === 'number') await new Promise((resolve) => setTimeout(resolve, c));
    else child.stdin.write(c);
  }
  child.stdin.end();
  const code = await child.exited;
  const messages = [];
  let at = 0;
  while (at < out.length) {
    const headerEnd = out.indexOf('\r\n\r\n', at);
    if (headerEnd < 0) throw new Error(`trailing bytes: ${out.subarray(at).toString()}`);
    const m = /^Content-Length: (\d+)$/.exec(out.subarray(at, headerEnd).toString());
    if (!m) throw new Error(`bad header: ${out.subarray(at, headerEnd).toString()}`);
    const length = Number(m[1]);
    const body = out.subarray(headerEnd + 4, headerEnd + 4 + length);
    if (body.length !== length) throw new Error('short body');
    const message = JSON.parse(body.toString('utf8'));
    if (message.jsonrpc !== '2.0') throw new Error(`not JSON-RPC 2.0: ${body}`);
    messages.push(message);
    at = headerEnd + 4 + length;
  }
  return { code, messages, stderr: child.stderrText };
}

module.exports = { connect, rawSession, frame, uri, capabilities, serverCommand, environment };
