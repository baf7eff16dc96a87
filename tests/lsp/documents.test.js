// Documents and their diagnostics: the editor's text turned into the
// description's bytes, linted as qtrc lint lints them, and the places
// given back in the client's units.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { connect } = require('./client');

const start = (d) => [d.range.start.line, d.range.start.character];
const byCode = (list, code) => list.filter((d) => d.code === code);

test('a finding: its check as code, source, severity, place and related places', async () => {
  const client = await connect();
  const { diagnostics } = await client.open('a.txt', '*Version 1\n*PPM fast\n*FriendlyName "Office\n*PPM 16\n"\n');
  const number = byCode(diagnostics, 'malformed-number')[0];
  assert.equal(number.source, 'qtrc');
  assert.equal(number.severity, 2);
  assert.deepEqual(start(number), [1, 5]);
  const quote = byCode(diagnostics, 'unclosed-quote')[0];
  assert.deepEqual(start(quote), [2, 14]);
  assert.deepEqual(quote.relatedInformation.map((r) => r.location.range.start.line), [3, 4]);
  // What the open quote took with it is faded, to the line where it closes.
  assert.deepEqual(quote.tags, [1]);
  assert.deepEqual(quote.range.end, { line: 4, character: 1 });
  assert.equal(await client.close(), 0);
});

test('text the compiler skips is marked unnecessary', async () => {
  const client = await connect();
  const { diagnostics } = await client.open('a.txt', '*Version 2 *PPM 3\n*resolution 1 "a" 2\n*PPM 4\n');
  for (const code of ['second-statement', 'unknown-keyword']) {
    const d = byCode(diagnostics, code)[0];
    assert.deepEqual(d.tags, [1], code);
  }
  // The skipped text reaches to the end of its line.
  assert.deepEqual(byCode(diagnostics, 'unknown-keyword')[0].range.end, { line: 1, character: 19 });
  assert.equal(byCode(diagnostics, 'malformed-number').length, 0);
  await client.close();
});

test('in-file directives are honoured', async () => {
  const client = await connect();
  const text = '; qtrc: disable=malformed-number\n*PPM fast\n*Flags fast\n';
  const { diagnostics } = await client.open('a.txt', text);
  assert.deepEqual(diagnostics.map((d) => [d.code, d.range.start.line]), [['malformed-number', 2]]);
  await client.close();
});

// Columns after Japanese text, a tab and a character beyond the Basic
// Multilingual Plane, in each unit a client can ask for: the finding is
// at the word after the text.
test('position encodings: columns after Japanese, tabs and non-BMP characters', async () => {
  const cases = [
    { offer: undefined, want: 'utf-16', charset: 'cp932', prefix: 'あい\t', column: 17 },
    { offer: ['utf-32', 'utf-16'], want: 'utf-32', charset: 'utf-8', prefix: '😀あ\t', column: 17 },
    { offer: ['utf-16'], want: 'utf-16', charset: 'utf-8', prefix: '😀あ\t', column: 18 },
    { offer: ['utf-8', 'utf-16'], want: 'utf-8', charset: 'utf-8', prefix: '😀あ\t', column: 22 },
    { offer: ['utf-8'], want: 'utf-8', charset: 'cp932', prefix: 'あい\t', column: 21 },
    { offer: ['latin-1'], want: 'utf-16', charset: 'cp932', prefix: 'ｱ\t', column: 16 },
  ];
  for (const c of cases) {
    const capabilities = c.offer ? { general: { positionEncodings: c.offer } } : {};
    const client = await connect({ capabilities, initializationOptions: { qtrc: { charset: c.charset } } });
    assert.equal(client.result.capabilities.positionEncoding, c.want);
    const { diagnostics } = await client.open('p.txt', `*InputSlot "${c.prefix}" fast\n`);
    const found = byCode(diagnostics, 'malformed-number');
    assert.deepEqual(found.map((d) => start(d)), [[0, c.column]], JSON.stringify(c));
    await client.close();
  }
});

test('edits: incremental and full, in every unit; the diagnostics follow', async () => {
  for (const units of ['utf-8', 'utf-16', 'utf-32']) {
    const client = await connect({ capabilities: { general: { positionEncodings: [units] } } });
    const { uri, diagnostics } = await client.open('e.txt', '; 日本語\n*PPM 16\n*Version 1\n');
    assert.deepEqual(diagnostics, []);
    // Replace "16" by "1O" (a letter O): number-junk at the O.
    let list = await client.change(uri, 2, [{ range: { start: { line: 1, character: 5 }, end: { line: 1, character: 7 } }, text: '1O' }]);
    assert.deepEqual(list.map((d) => [d.code, ...start(d)]), [['number-junk', 1, 6]], units);
    // An insertion after the Japanese comment: the column counts its characters.
    const after = { 'utf-8': 11, 'utf-16': 5, 'utf-32': 5 }[units];
    list = await client.change(uri, 3, [
      { range: { start: { line: 0, character: after }, end: { line: 0, character: after } }, text: '\n*Flags 1F' },
      { range: { start: { line: 2, character: 5 }, end: { line: 2, character: 7 } }, text: '16' },
    ]);
    assert.deepEqual(list.map((d) => [d.code, ...start(d)]), [['hex-prefix', 1, 7]], units);
    list = await client.change(uri, 4, [{ text: '*Version x\n' }]);
    assert.deepEqual(list.map((d) => [d.code, ...start(d)]), [['malformed-number', 0, 9]]);
    await client.close();
  }
});

test('close clears the diagnostics; save changes nothing', async () => {
  const client = await connect();
  const { uri, diagnostics } = await client.open('c.txt', '*PPM fast\n');
  assert.equal(diagnostics.length, 1);
  await client.connection.sendNotification('textDocument/didSave', { textDocument: { uri } });
  const cleared = client.diagnostics(uri);
  await client.connection.sendNotification('textDocument/didClose', { textDocument: { uri } });
  assert.deepEqual(await cleared, []);
  await client.close();
});

test('charset: a character code page 932 cannot hold is an error at it', async () => {
  const client = await connect();
  const { uri, diagnostics } = await client.open('u.txt', '*FriendlyName "Price €5"\n');
  assert.deepEqual(diagnostics.map((d) => [d.code, d.severity, ...start(d)]), [['not-in-code-page', 1, 0, 21]]);
  assert.match(diagnostics[0].message, /U\+20AC.*'\?'/);
  // As UTF-8, chosen by the client's settings, the text holds it; lint
  // notes that the driver shows it otherwise.
  const next = client.diagnostics(uri);
  await client.connection.sendNotification('workspace/didChangeConfiguration', { settings: { qtrc: { charset: 'utf-8' } } });
  assert.deepEqual((await next).map((d) => d.code), ['utf-8-text']);
  await client.close();
});

test('charset: asked for through workspace/configuration, with checks disabled', async () => {
  const client = await connect({
    capabilities: { workspace: { configuration: true } },
    onConfiguration: () => [{ charset: 'utf-8', lint: { disable: ['malformed-number', 'no-such-check'] } }],
  });
  // The answer may come before or after the document: wait until it took effect.
  const text = '*FriendlyName "€"\n*PPM fast\n*Flags 1F\n';
  let { uri, diagnostics } = await client.open('w.txt', text);
  for (let i = 0; i < 50 && diagnostics.length !== 2; ++i) diagnostics = await client.change(uri, i + 2, [{ text }]);
  assert.deepEqual(diagnostics.map((d) => d.code), ['utf-8-text', 'hex-prefix']);
  assert.ok(client.logs.some((l) => /no-such-check/.test(l)), client.logs.join('\n'));
  await client.close();
});

test('text that is not UTF-8 is read, its bytes as U+FFFD, and the author told once', async () => {
  const { rawSession, frame } = require('./client');
  const docUri = 'file:///descriptions/sjis.txt';
  // A code page 932 comment sent as it is on disk, as an editor that read
  // the file as UTF-8 sends it.
  const open = (version, method) => Buffer.concat([
    Buffer.from(`{"jsonrpc":"2.0","method":"textDocument/${method}","params":{"textDocument":{"uri":"${docUri}",` +
                (method === 'didOpen' ? `"languageId":"qtr","version":${version},"text":"; ` : `"version":${version}},"contentChanges":[{"text":"; `)),
    Buffer.from([0x93, 0xfa, 0x96, 0x7b]),
    Buffer.from(method === 'didOpen' ? '\\n*PPM fast\\n"}}}' : '\\n*PPM 1x\\n"}]}}'),
  ]);
  const { messages } = await rawSession([
    frame({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { capabilities: {} } }),
    frame(open(1, 'didOpen')), frame(open(2, 'didChange')),
  ]); // no shutdown: the findings of what came together are published first
  const told = messages.filter((m) => m.method === 'window/showMessage');
  assert.equal(told.length, 1, JSON.stringify(told));
  assert.equal(told[0].params.type, 2);
  assert.match(told[0].params.message, /sjis\.txt: the editor sent text that is not UTF-8.*\+\+enc=cp932/);
  const published = messages.filter((m) => m.method === 'textDocument/publishDiagnostics' && m.params.uri === docUri);
  const found = published.at(-1).params.diagnostics;
  assert.deepEqual(found.map((d) => [d.code, d.range.start.line]),
                   [...Array(3).fill(['not-in-code-page', 0]), ['number-junk', 1]]); // the change's text
  // Where the editor lost the bytes: the advice is to reopen, not UTF-8.
  assert.match(found[0].message, /U\+FFFD.*reopen the file in its encoding/);
  assert.ok(!messages.some((m) => m.error), JSON.stringify(messages.filter((m) => m.error)));
});

test('pull diagnostics when the client offers them, and none pushed, not even when settings change', async () => {
  const client = await connect({
    capabilities: { textDocument: { diagnostic: {} }, workspace: { diagnostics: { refreshSupport: true } } },
  });
  let refreshed;
  const refresh = new Promise((resolve) => { refreshed = resolve; });
  client.connection.onRequest('workspace/diagnostic/refresh', () => { refreshed(); return null; });
  assert.deepEqual(client.result.capabilities.diagnosticProvider, { interFileDependencies: false, workspaceDiagnostics: false });
  const uri = 'file:///descriptions/pull.txt';
  await client.connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'qtr', version: 1, text: '*PPM +5\n' } });
  const pull = () => client.request('textDocument/diagnostic', { textDocument: { uri } });
  const report = await pull();
  assert.equal(report.kind, 'full');
  assert.deepEqual(report.items.map((d) => d.code), ['number-sign']);
  // New settings: the client is asked to pull again, and what it pulls
  // follows them.
  await client.connection.sendNotification('workspace/didChangeConfiguration',
    { settings: { qtrc: { lint: { disable: ['number-sign'] } } } });
  await refresh;
  assert.deepEqual((await pull()).items, []);
  assert.equal(client.published.size, 0);
  await client.close();
});

test('bad clients: unopened documents, ranges outside the text, a 100 MB document', async () => {
  const client = await connect();
  await client.connection.sendNotification('textDocument/didChange', {
    textDocument: { uri: 'file:///never-opened', version: 2 }, contentChanges: [{ text: 'x' }],
  });
  const { uri } = await client.open('b.txt', '*PPM 16\n');
  // A range past the end is taken as the end; a reversed one as its two ends.
  let list = await client.change(uri, 2, [{ range: { start: { line: 40, character: 3 }, end: { line: 99, character: 0 } }, text: '*Flags x\n' }]);
  assert.deepEqual(list.map((d) => [d.code, ...start(d)]), [['malformed-number', 1, 7]]);
  list = await client.change(uri, 3, [{ range: { start: { line: 1, character: 99 }, end: { line: 1, character: 0 } }, text: '' }]);
  assert.deepEqual(list, []);
  assert.ok(client.logs.some((l) => /never-opened.*not open/.test(l)), client.logs.join('\n'));
  const hundredMb = '; filler line of a big description.........................................\n'.repeat(100 * 1024 * 1024 / 77);
  const big = await client.open('big.txt', hundredMb + '*PPM fast\n', 300000);
  assert.deepEqual(big.diagnostics.map((d) => [d.code, d.severity]), [['not-checked', 3]]);
  // The server is still up and answers.
  const hover = await client.request('textDocument/hover', client.at(uri, 0, 1));
  assert.match(hover.contents.value, /\*PPM/);
  assert.equal(await client.close(), 0);
});

// A position past a line's end is the line's end: before its CR LF, not
// between the CR and the LF (which would make a line of its own).
test('edits past the end of a CR LF line', async () => {
  const client = await connect();
  const { uri } = await client.open('crlf.txt', '*PPM 16\r\n*Flags 0x1\r\n');
  const cases = [
    [{ start: { line: 0, character: 99 }, end: { line: 0, character: 99 } }, 'x', [['number-junk', 0, 7]]],
    [{ start: { line: 1, character: 10 }, end: { line: 1, character: 50 } }, 'F0', [['number-junk', 0, 7]]],
    [{ start: { line: 0, character: 7 }, end: { line: 0, character: 99 } }, '', []],
  ];
  let version = 1;
  for (const [range, text, found] of cases) {
    const list = await client.change(uri, ++version, [{ range, text }]);
    assert.deepEqual(list.map((d) => [d.code, ...start(d)]), found, JSON.stringify(range));
  }
  // Both lines are still there, each with its CR LF: a hover on the second finds *Flags.
  const hover = await client.request('textDocument/hover', client.at(uri, 1, 2));
  assert.match(hover.contents.value, /\*Flags/);
  await client.close();
});

// Every request and answer with a place in it, in each unit a client can
// ask for: a place is sent in the client's units, and every place that
// comes back, read in them, is the same place. Each line has characters
// of one, two and four UTF-8 bytes (two UTF-16 units for the last) before
// what is asked about.
test('position encodings: every request and answer with places counts in the negotiated units', async () => {
  const lines = [
    '*FriendlyName "😀あ" ; 😀 ok',
    '*InputSlot "😀あ" 1',
    '*InputSlot "😀い" 2',
    '*DefaultInputSlot "😀あ" 1O',
    '*PPM 16 ; 😀',
    '*Flags 😀 1F',
    '',
  ];
  const text = lines.join('\n');
  // A column in UTF-16 units of a line as the units count it, and back.
  const widths = { 'utf-8': (c) => Buffer.byteLength(c), 'utf-16': (c) => c.length, 'utf-32': () => 1 };
  const toUnits = (line, column, units) => [...lines[line].slice(0, column)].reduce((n, c) => n + widths[units](c), 0);
  const fromUnits = (line, count, units) => {
    let column = 0;
    for (const c of lines[line] ?? '') {
      if (count <= 0) break;
      count -= widths[units](c);
      column += c.length;
    }
    return column;
  };
  const place = (line, column, units) => ({ line, character: toUnits(line, column, units) });
  // Every {line, character} of an answer in UTF-16 columns.
  const normalised = (value, units) => {
    if (Array.isArray(value)) return value.map((v) => normalised(v, units));
    if (value === null || typeof value !== 'object') return value;
    const out = {};
    for (const [k, v] of Object.entries(value)) out[k] = normalised(v, units);
    if (typeof value.line === 'number' && typeof value.character === 'number') {
      out.character = fromUnits(value.line, value.character, units);
    }
    return out;
  };
  const tokens = (data, units) => {
    const found = [];
    for (let i = 0, line = 0, start = 0; i < data.length; i += 5) {
      line += data[i];
      start = data[i] === 0 ? start + data[i + 1] : data[i + 1];
      const begin = fromUnits(line, start, units);
      found.push([line, begin, fromUnits(line, start + data[i + 2], units) - begin, data[i + 3]]);
    }
    return found;
  };
  const answers = {};
  for (const units of ['utf-8', 'utf-16', 'utf-32']) {
    const client = await connect({
      capabilities: { general: { positionEncodings: [units] }, textDocument: { publishDiagnostics: { relatedInformation: true } } },
      initializationOptions: { qtrc: { charset: 'utf-8' } },
    });
    assert.equal(client.result.capabilities.positionEncoding, units);
    const { uri, diagnostics } = await client.open('units.txt', text);
    const at = (line, column) => ({ textDocument: { uri }, position: place(line, column, units) });
    const all = { start: place(0, 0, units), end: place(6, 0, units) };
    const got = {
      diagnostics,
      hoverNumber: await client.request('textDocument/hover', at(3, 24)),
      hoverText: await client.request('textDocument/hover', at(1, 14)),
      definition: await client.request('textDocument/definition', at(3, 25)),
      references: await client.request('textDocument/references', { ...at(1, 17), context: { includeDeclaration: true } }),
      referencesOnly: await client.request('textDocument/references', { ...at(1, 17), context: { includeDeclaration: false } }),
      symbols: await client.request('textDocument/documentSymbol', { textDocument: { uri } }),
      completion: await client.request('textDocument/completion', at(3, 19)),
      hints: await client.request('textDocument/inlayHint', { textDocument: { uri }, range: all }),
      actions: await client.request('textDocument/codeAction', { textDocument: { uri }, range: all, context: { diagnostics } }),
    };
    const { data } = await client.request('textDocument/semanticTokens/full', { textDocument: { uri } });
    answers[units] = { ...normalised(got, units), tokens: tokens(data, units) };
    // Edits sent in the units: a change after the four-byte character.
    const list = await client.change(uri, 2, [{ range: { start: place(5, 9, units), end: place(5, 11, units) }, text: '0x1F' }]);
    answers[units].afterEdit = normalised(list, units).map((d) => [d.code, d.range.start.character]);
    await client.close();
  }
  const { 'utf-16': utf16 } = answers;
  assert.ok(utf16.diagnostics.length >= 2 && utf16.hoverNumber && utf16.definition.length && utf16.references.length >= 1 &&
            utf16.symbols.length && utf16.hints.length && utf16.actions.length && utf16.tokens.length, JSON.stringify(utf16));
  // The entry itself is among its references only when the client asks for the declaration.
  assert.deepEqual(utf16.references.map((r) => r.range.start.line), [1, 3]);
  assert.deepEqual(utf16.referencesOnly.map((r) => r.range.start.line), [3]);
  for (const units of ['utf-8', 'utf-32']) {
    for (const key of Object.keys(utf16)) assert.deepEqual(answers[units][key], utf16[key], `${units}: ${key}`);
  }
});
