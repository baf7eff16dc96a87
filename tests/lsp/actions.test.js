// Quick fixes applied as a client applies them, and the document checked
// again; semantic tokens and inlay hints.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { connect } = require('./client');

let client;
test.before(async () => { client = await connect(); });
test.after(async () => { assert.equal(await client.close(), 0); });

// The edits of one document, last first, so the earlier ranges still hold.
function changesOf(edit, uri) {
  return [...edit.changes[uri]].sort((a, b) => b.range.start.line - a.range.start.line ||
    b.range.start.character - a.range.start.character).map((e) => ({ range: e.range, text: e.newText }));
}

let documents = 0;
async function applyAction(text, check, title) {
  const { uri, diagnostics } = await client.open(`fix${++documents}.txt`, text);
  const finding = diagnostics.find((d) => d.code === check);
  assert.ok(finding, `${check} in ${JSON.stringify(diagnostics)}`);
  const actions = await client.request('textDocument/codeAction', {
    textDocument: { uri }, range: finding.range, context: { diagnostics: [finding] },
  });
  const action = actions.find((a) => (title ? title.test(a.title) : a.isPreferred) && a.diagnostics[0].code === check);
  assert.ok(action, `${check}: ${actions.map((a) => a.title).join(' | ')}`);
  assert.equal(action.kind, 'quickfix');
  return client.change(uri, 2, changesOf(action.edit, uri));
}

test('each sure quick fix makes its finding go away', async () => {
  const cases = [
    { text: '*Flags 1F\n', check: 'hex-prefix' },
    { text: 'Version 2\n', check: 'missing-star' },
    { text: '＊Version 2\n', check: 'full-width-form' },
    { text: '*PPM １6\n', check: 'full-width-form' },
    { text: '*Resolutoin 1 "a" 2\n', check: 'unknown-keyword' },
    { text: '*resolution 1 "a" 2\n', check: 'unknown-keyword' },
    { text: '*Version; 2\n', check: 'unknown-keyword' },
    { text: '*InputSlot "Tray 1" 1\n*DefaultInputSlot "Tray1" 1\n', check: 'default-unmatched' },
  ];
  for (const c of cases) {
    const after = await applyAction(c.text, c.check);
    assert.deepEqual(after.map((d) => d.code), [], `${c.text} -> ${JSON.stringify(after)}`);
  }
});

test('disable a check for the next statement or for the file', async () => {
  const text = '*Version 1\n  *PPM fast\n*Flags fast\n';
  let after = await applyAction(text, 'malformed-number', /next statement/);
  assert.deepEqual(after.map((d) => [d.code, d.range.start.line]), [['malformed-number', 3]]);
  after = await applyAction(text, 'malformed-number', /this file/);
  assert.deepEqual(after, []);
});

test('no sure fix where none is sure: only the directives are offered', async () => {
  const { uri, diagnostics } = await client.open('nofix.txt', '*Colour 1\n');
  const actions = await client.request('textDocument/codeAction', {
    textDocument: { uri }, range: diagnostics[0].range, context: { diagnostics },
  });
  assert.deepEqual(actions.map((a) => a.title), ['Disable unknown-keyword for the next statement', 'Disable unknown-keyword for this file']);
});

test('semantic tokens: keywords, numbers, texts, comments, directives', async () => {
  const legend = client.result.capabilities.semanticTokensProvider.legend.tokenTypes;
  const { uri } = await client.open('tokens.txt', '; qtrc: disable=hex-prefix\n*PPM 16 ; fast\n*FriendlyName "あ"\n# note\n"\n');
  const { data } = await client.request('textDocument/semanticTokens/full', { textDocument: { uri } });
  const tokens = [];
  for (let i = 0, line = 0, character = 0; i < data.length; i += 5) {
    line += data[i];
    character = data[i] === 0 ? character + data[i + 1] : data[i + 1];
    tokens.push([line, character, data[i + 2], legend[data[i + 3]]]);
  }
  assert.deepEqual(tokens, [
    [0, 0, 26, 'macro'],
    [1, 0, 4, 'keyword'], [1, 5, 2, 'number'], [1, 8, 6, 'comment'],
    [2, 0, 13, 'keyword'], [2, 14, 3, 'string'],
    [3, 0, 6, 'comment'],
  ]);
});

test('inlay hints where what is stored differs from what is written', async () => {
  const text = `*PPM 1O\n*Flags 1F\n*Version 007\n*PrivateID 0x5A\n*InputSlot "${'x'.repeat(85)}" 1\n*MaxForm 1.5 -3\n`;
  const { uri } = await client.open('hints.txt', text);
  const hints = await client.request('textDocument/inlayHint', {
    textDocument: { uri }, range: { start: { line: 0, character: 0 }, end: { line: 6, character: 0 } },
  });
  assert.deepEqual(hints.map((h) => [h.position.line, h.position.character, h.label]), [
    [0, 7, '= 1'], [1, 9, '= 0x0'], [4, 98, 'cut after 79 bytes'], [5, 12, '= 1'],
  ]);
});

// The edits of an action applied to the text as the client holds it
// (UTF-16 positions), last first.
function applied(text, edits) {
  const lines = text.split(/(?<=\r\n|\n)/);
  const offset = (p) => lines.slice(0, p.line).reduce((n, l) => n + l.length, 0) + p.character;
  return [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start))
    .reduce((t, e) => t.slice(0, offset(e.range.start)) + e.newText + t.slice(offset(e.range.end)), text);
}

// A byte order mark stays the file's first bytes, and lint reads no
// directive on the line it begins: a directive goes after the mark, on a
// line of its own.
test('directives in a file with a byte order mark go after the mark', async () => {
  const text = '\uFEFF*PPM fast\n*Flags fast\n';
  const { uri, diagnostics } = await client.open('bom.txt', text);
  const finding = diagnostics.find((d) => d.code === 'malformed-number' && d.range.start.line === 0);
  const actions = await client.request('textDocument/codeAction', {
    textDocument: { uri }, range: finding.range, context: { diagnostics: [finding] },
  });
  const cases = [
    [/this file/, '\uFEFF\n; qtrc: disable-file=malformed-number\n*PPM fast\n*Flags fast\n', []],
    [/next statement/, '\uFEFF\n; qtrc: disable=malformed-number\n*PPM fast\n*Flags fast\n', [['malformed-number', 3]]],
  ];
  for (const [title, after, left] of cases) {
    const action = actions.find((a) => title.test(a.title) && a.diagnostics[0].code === 'malformed-number');
    const edits = action.edit.changes[uri];
    assert.equal(applied(text, edits), after, title.source);
    const found = await client.change(uri, 2, [{ text: after }]);
    assert.deepEqual(found.filter((d) => d.code !== 'byte-order-mark').map((d) => [d.code, d.range.start.line]), left, title.source);
    await client.change(uri, 3, [{ text }]);
  }
});

test('the diagnostics of an action are the ones published', async () => {
  const text = '*PPM 1O\n*Flags 1F\n*PPM 2\n*FriendlyName "あ\n';
  const { uri, diagnostics } = await client.open('same.txt', text);
  const actions = await client.request('textDocument/codeAction', {
    textDocument: { uri }, range: { start: { line: 0, character: 0 }, end: { line: 9, character: 0 } }, context: { diagnostics },
  });
  const named = new Map(actions.map((a) => [JSON.stringify(a.diagnostics[0]), true]));
  assert.ok(diagnostics.length >= 3);
  for (const d of diagnostics) assert.ok(named.has(JSON.stringify(d)), JSON.stringify(d));
});
