// The server's JSON-RPC: what it answers to well- and ill-formed input,
// how it ends, and that nothing a client sends gets anything but valid
// JSON-RPC back.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { connect, rawSession, frame } = require('./client');

const init = (id = 1) => ({ jsonrpc: '2.0', id, method: 'initialize', params: { capabilities: {} } });
const req = (id, method, params = {}) => ({ jsonrpc: '2.0', id, method, params });
const note = (method, params = {}) => ({ jsonrpc: '2.0', method, params });
const errorOf = (messages, id) => messages.find((m) => m.id === id && m.error)?.error?.code;

test('initialize answers with the server and its capabilities', async () => {
  const client = await connect();
  assert.equal(client.result.serverInfo.name, 'qtrc');
  assert.match(client.result.serverInfo.version, /^\d+\.\d+/);
  const c = client.result.capabilities;
  assert.equal(c.positionEncoding, 'utf-16');
  assert.deepEqual(c.textDocumentSync, { openClose: true, change: 2, save: { includeText: false } });
  for (const p of ['hoverProvider', 'definitionProvider', 'referencesProvider', 'documentSymbolProvider',
    'documentFormattingProvider', 'documentRangeFormattingProvider']) assert.ok(c[p], p);
  assert.ok(c.completionProvider.triggerCharacters.includes('*'));
  assert.deepEqual(c.codeActionProvider.codeActionKinds, ['quickfix']);
  assert.ok(c.semanticTokensProvider.full && c.inlayHintProvider);
  assert.equal(c.diagnosticProvider, undefined, 'no pull diagnostics for a client that offers none');
  assert.equal(await client.close(), 0);
});

// Each case: the messages sent after initialize (or none), the error code
// the request with id 7 gets.
const errorCases = [
  { name: 'request before initialize', before: true, send: [frame(req(7, 'textDocument/hover'))], code: -32002 },
  { name: 'unknown method', send: [frame(req(7, 'qtrc/nothing'))], code: -32601 },
  { name: 'no jsonrpc member', send: [frame({ id: 7, method: 'shutdown' })], code: -32600 },
  { name: 'method not a string', send: [frame({ jsonrpc: '2.0', id: 7, method: 5 })], code: -32600 },
  { name: 'params not structured', send: [frame({ jsonrpc: '2.0', id: 7, method: 'textDocument/hover', params: 3 })], code: -32602 },
  { name: 'hover without a position', send: [frame(req(7, 'textDocument/hover', { textDocument: { uri: 'file:///x' } }))], code: -32602 },
  { name: 'hover on a document never opened',
    send: [frame(req(7, 'textDocument/hover', { textDocument: { uri: 'file:///x' }, position: { line: 0, character: 0 } }))], code: -32602 },
  { name: 'negative line', send: [frame(req(7, 'textDocument/completion', { textDocument: { uri: 'file:///x' }, position: { line: -1, character: 0 } }))], code: -32602 },
  { name: 'initialize twice', send: [frame(init(7))], code: -32600 },
  { name: 'request after shutdown', send: [frame(req(2, 'shutdown')), frame(req(7, 'textDocument/hover'))], code: -32600 },
  { name: 'cancelled before it was answered',
    send: [Buffer.concat([frame(req(7, 'textDocument/documentSymbol', { textDocument: { uri: 'file:///x' } })),
      frame(note('$/cancelRequest', { id: 7 }))])], code: -32800 },
];

for (const c of errorCases) {
  test(`error: ${c.name}`, async () => {
    const chunks = c.before ? c.send : [frame(init()), ...c.send];
    const { messages } = await rawSession([...chunks, frame(req(99, 'shutdown'))]);
    assert.equal(errorOf(messages, 7), c.code, JSON.stringify(messages));
  });
}

test('malformed input gets -32700 and the server reads on', async () => {
  const { messages, code } = await rawSession([
    frame(init()),
    frame('{"jsonrpc": "2.0", "id": 3, "method"'),              // not JSON
    frame(Buffer.from([0x7b, 0x22, 0xff, 0x22, 0x3a, 0x31, 0x7d])), // not UTF-8: read as {"\uFFFD":1}, no request
    Buffer.from('Content-Type: text/plain\r\n\r\n'),            // no length
    Buffer.from('Content-Length: x1\r\n\r\n'),                  // a bad length
    frame(note('qtrc/unknownNotification')),                    // ignored
    frame([]),                                                  // a batch: not taken
    frame(req(4, 'shutdown')),
    frame(note('exit')),
  ]);
  // Each answer in the order of what it answers.
  assert.deepEqual(messages.map((m) => (m.error ? m.error.code : m.id)), [1, -32700, -32600, -32700, -32700, -32600, 4]);
  assert.deepEqual(messages.at(-1), { jsonrpc: '2.0', id: 4, result: null });
  assert.equal(code, 0);
});

test('exit codes: 0 after shutdown, 1 without; end of input ends the server', async () => {
  const cases = [
    { send: [frame(init()), frame(req(2, 'shutdown')), frame(note('exit'))], code: 0 },
    { send: [frame(init()), frame(note('exit'))], code: 1 },
    { send: [frame(note('exit'))], code: 1 },
    { send: [frame(init())], code: 1 },                // input ends
    { send: [frame(init()), frame(req(2, 'shutdown'))], code: 0 },
  ];
  for (const c of cases) {
    const { code } = await rawSession(c.send);
    assert.equal(code, c.code, JSON.stringify(c.send.map(String)));
  }
});

test('"params": null is no params: shutdown and exit as some clients send them', async () => {
  const { messages, code } = await rawSession([
    frame(init()),
    frame({ jsonrpc: '2.0', id: 2, method: 'shutdown', params: null }),
    frame({ jsonrpc: '2.0', method: 'exit', params: null }),
    frame(req(3, 'qtrc/none')), // after exit: never read
  ]);
  assert.deepEqual(messages.slice(1), [{ jsonrpc: '2.0', id: 2, result: null }]);
  assert.equal(code, 0);
});

test('standard input that cannot be read: one line, exit 2', { skip: !!process.env.QTRC_RUNNER }, () => {
  const { spawnSync } = require('node:child_process');
  const os = require('node:os');
  const fs = require('node:fs');
  const folder = fs.openSync(os.tmpdir(), 'r');
  const cases = [
    ['a folder', spawnSync(process.env.QTRC, ['lsp'], { stdio: [folder, 'pipe', 'pipe'] }), /Is a directory/],
    ['closed', spawnSync('sh', ['-c', 'exec "$0" lsp <&-', process.env.QTRC], { stdio: ['pipe', 'pipe', 'pipe'] }),
      /Bad file descriptor/],
  ];
  fs.closeSync(folder);
  for (const [what, run, reason] of cases) {
    assert.equal(run.status, 2, what);
    assert.match(run.stderr.toString(), new RegExp(`^qtrc: lsp: standard input: cannot be read: ${reason.source}\n$`), what);
  }
});

test('messages split anywhere and run together are read alike', async () => {
  const all = Buffer.concat([frame(init()), frame(req(2, 'qtrc/none')), frame(req(3, 'shutdown'))]);
  const pieces = [];
  for (let i = 0; i < all.length; i += 7) pieces.push(all.subarray(i, i + 7));
  const { messages, code } = await rawSession(pieces);
  assert.deepEqual(messages.map((m) => m.id), [1, 2, 3]);
  assert.equal(code, 0);
});

test('random bytes never get anything but JSON-RPC back', async () => {
  // A fixed seed: the same bytes each run.
  let seed = 12345;
  const random = () => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed; };
  for (let round = 0; round < 20; ++round) {
    const chunks = [frame(init())];
    for (let i = 0; i < 10; ++i) {
      const n = random() % 64;
      const bytes = Buffer.alloc(n);
      for (let k = 0; k < n; ++k) bytes[k] = random() & 0xff;
      chunks.push(random() % 2 ? frame(bytes) : bytes);
    }
    const { messages } = await rawSession(chunks);  // throws on bad framing
    assert.ok(messages.length >= 1);
  }
});

test('push or pull, as the editor offers: VS Code pulls, Neovim 0.7 takes what is pushed', async () => {
  const { capabilities } = require('./client');
  for (const [editor, offered, pulls] of [['vscode', capabilities.vscode, true], ['neovim07', capabilities.neovim07, false]]) {
    const client = await connect({ capabilities: offered });
    assert.equal(client.result.capabilities.positionEncoding, 'utf-16', editor);
    assert.equal(!!client.result.capabilities.diagnosticProvider, pulls, editor);
    const docUri = `file:///descriptions/${editor}.txt`;
    const pushed = client.diagnostics(docUri, 1500).then((d) => d, () => null);
    await client.connection.sendNotification('textDocument/didOpen',
      { textDocument: { uri: docUri, languageId: 'qtr', version: 1, text: '*PPM fast\n' } });
    if (pulls) {
      const report = await client.request('textDocument/diagnostic', { textDocument: { uri: docUri } });
      assert.deepEqual(report.items.map((d) => d.code), ['malformed-number'], editor);
      assert.equal(await pushed, null, `${editor}: a client that pulls is pushed nothing, or it shows every finding twice`);
    } else {
      assert.deepEqual((await pushed).map((d) => d.code), ['malformed-number'], editor);
      // The version of each publish is that of the text it was made from.
      const next = client.diagnostics(docUri);
      await client.connection.sendNotification('textDocument/didChange',
        { textDocument: { uri: docUri, version: 7 }, contentChanges: [{ text: '*PPM 16\n' }] });
      await next;
      assert.equal(client.published.get(docUri).version, 7, editor);
      assert.deepEqual(client.published.get(docUri).diagnostics, [], editor);
    }
    assert.equal(await client.close(), 0);
  }
});

test('one answer to each request, none to a notification, whatever is cancelled and when', async () => {
  const docUri = 'file:///descriptions/once.txt';
  const open = note('textDocument/didOpen', { textDocument: { uri: docUri, languageId: 'qtr', version: 1, text: '*PPM fast\n*Flags 1F\n' } });
  const at = { textDocument: { uri: docUri }, position: { line: 0, character: 1 } };
  const symbols = (id) => req(id, 'textDocument/documentSymbol', { textDocument: { uri: docUri } });
  const { messages, code } = await rawSession([
    frame(init()), frame(note('initialized')), frame(open),
    Buffer.concat([frame(symbols(10)), frame(note('$/cancelRequest', { id: 10 })), frame(note('$/cancelRequest', { id: 10 }))]),
    frame(req(11, 'textDocument/hover', at)), frame(note('$/cancelRequest', { id: 11 })),
    frame(req('twelve', 'textDocument/completion', at)), frame(note('$/cancelRequest', { id: 'twelve' })),
    frame(note('$/cancelRequest', { id: 99 })), frame(note('qtrc/unknown')), frame(note('$/setTrace', { value: 'off' })),
    frame(note('textDocument/didSave', { textDocument: { uri: docUri } })),
    frame(symbols(13)), frame(req(14, 'shutdown')), frame(note('exit')),
  ]);
  const answers = messages.filter((m) => !m.method);
  const ids = answers.map((m) => m.id);
  assert.deepEqual([...ids].sort(), [1, 10, 11, 13, 14, 'twelve'].sort(), JSON.stringify(answers));
  // A cancelled request is answered RequestCancelled or with its result, never both.
  for (const m of answers) if (m.error) assert.equal(m.error.code, -32800, JSON.stringify(m));
  assert.equal(answers.find((m) => m.id === 10).error.code, -32800);
  assert.ok(!messages.some((m) => m.id === null), 'nothing answers a notification');
  assert.equal(code, 0);
});

test('header names in any case, other headers beside them', async () => {
  const framed = (headers, m) => {
    const bytes = Buffer.from(JSON.stringify(m));
    return Buffer.concat([Buffer.from(headers.replace('#', bytes.length) + '\r\n\r\n'), bytes]);
  };
  const { messages } = await rawSession([
    frame(init()),
    framed('content-length: #', req(2, 'qtrc/a')),
    framed('CONTENT-LENGTH:#', req(3, 'qtrc/b')),
    framed('Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-length:  # ', req(4, 'qtrc/c')),
    frame(req(5, 'shutdown')),
  ]);
  assert.deepEqual(messages.map((m) => [m.id, m.error?.code ?? 'ok']), [[1, 'ok'], [2, -32601], [3, -32601], [4, -32601], [5, 'ok']]);
});

// The server reads what came in before it handles the next waiting
// message: a cancellation sent while an earlier request keeps it busy
// reaches a request read with that one, which waits behind it. The
// document's analysis and the first request's 900 000 tokens take far
// longer than the pause, so the cancellation of 3 comes while 3 waits.
// Whether the one of 2 comes while 2 runs or still waits depends on how
// fast this machine is (under the sanitizers the analysis alone takes
// longer): either way 2 is answered once, with its tokens or cancelled.
test('a cancellation sent later reaches a request still waiting', async () => {
  const docUri = 'file:///descriptions/slow.txt';
  const text = '*PPM 16 ; a remark\n'.repeat(300000);
  const tokens = (id) => req(id, 'textDocument/semanticTokens/full', { textDocument: { uri: docUri } });
  const { messages } = await rawSession([
    frame({ jsonrpc: '2.0', id: 1, method: 'initialize',
      params: { capabilities: {}, initializationOptions: { qtrc: { lint: { disable: ['all'] } } } } }),
    Buffer.concat([frame(note('textDocument/didOpen', { textDocument: { uri: docUri, languageId: 'qtr', version: 1, text } })),
      frame(tokens(2)), frame(tokens(3))]),
    60, frame(note('$/cancelRequest', { id: 3 })), frame(note('$/cancelRequest', { id: 2 })),
    frame(req(4, 'shutdown')),
  ]);
  const answers = messages.filter((m) => !m.method)
    .map((m) => [m.id, m.error ? m.error.code : m.result?.data ? `${m.result.data.length / 5} tokens` : 'ok']);
  assert.ok(answers[1][1] === '900000 tokens' || answers[1][1] === -32800, `request 2: ${answers[1][1]}`);
  assert.deepEqual(answers, [[1, 'ok'], [2, answers[1][1]], [3, -32800], [4, 'ok']]);
});
