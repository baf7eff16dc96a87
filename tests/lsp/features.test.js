// Hover, definition, references, completion and the outline on one
// small description.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const url = require('node:url');
const { connect } = require('./client');

const text = [
  '; qtrc: disable=hex-prefix',  // 0
  '*Version 2',                   // 1
  '*FriendlyName "Office ⅰ"',     // 2  (ⅰ has two codes in code page 932)
  '*PPM 1O',                      // 3
  '*Resolution 1 "600 dpi" 600',  // 4
  '*Resolution 2 "300 dpi" 300',  // 5
  '*DefaultResolution 1',         // 6
  '*DefaultInputSlot "Tray 1" 1', // 7
  '*InputSlot "Tray 1" 1',        // 8
  '*InputSlot "Manual" 4',        // 9
  '*Flags 1F',                    // 10
  '*Version 3',                   // 11
  '*Ver',                         // 12
  '; qtrc: disable=hex,',         // 13
  '*DefaultInputSlot ',           // 14
  '',
].join('\n');

let client;
let uri;
test.before(async () => {
  client = await connect();
  ({ uri } = await client.open('f.txt', text));
});
test.after(async () => { assert.equal(await client.close(), 0); });

const hover = async (line, character) => (await client.request('textDocument/hover', client.at(uri, line, character)))?.contents.value;

test('hover', async () => {
  const cases = [
    { at: [11, 2], says: [/\*Version.*Version/, /`0x0004` Version: `03 00 00 00` = 3/] },
    { at: [1, 2], says: [/sets nothing in the image/] },
    { at: [4, 3], says: [/Resolution\[0\]: Value1 1, "600 dpi", Value2 600/] },
    { at: [3, 6], says: [/reads 1 \(0x1\)/] },
    { at: [10, 7], says: [/hexadecimal.*reads 0 \(0x0\)/] },
    { at: [2, 17], says: [/Stored as the editor's text compiles: `4F 66 66 69 63 65 20 FA 40`/,
      /'ⅰ' \(U\+2170\) has two codes, `EE EF` and `FA 40`: compiled as `FA 40`/, /file on disk may hold another/,
      /room for 127/] },
    { at: [7, 20], says: [/Selects the `\*InputSlot` entry on line 9/] },
    { at: [6, 19], says: [/Selects the `\*Resolution` on line 5/] },
    { at: [0, 19], says: [/\*\*hex-prefix\*\*.*leading 0/] },
  ];
  for (const c of cases) {
    const value = await hover(...c.at);
    for (const pattern of c.says) assert.match(value ?? 'no hover', pattern, `at ${c.at}`);
  }
  assert.equal(await hover(15, 0), undefined);
});

test('the hover on a keyword links to its place in the image page, unless turned off', async () => {
  const value = await hover(11, 2);
  const link = /\n\n\[Its bytes in the image\]\((file:\/\/[^)#]*\/qtrc-pages[^)#]*\/f\.txt-[0-9a-f]{16}\.html)#line-12\)$/.exec(value);
  assert.ok(link, value);
  const page = fs.readFileSync(url.fileURLToPath(link[1]), 'utf8');
  assert.match(page, /"\*Version 3"/);
  // A hover on a value, or with the setting off, has no link.
  assert.doesNotMatch(await hover(4, 12), /qtrc-pages/);
  const configure = (imagePage) => client.connection.sendNotification('workspace/didChangeConfiguration',
    { settings: { qtrc: { hover: { imagePage } } } });
  await configure(false);
  assert.doesNotMatch(await hover(11, 2), /qtrc-pages/);
  await configure(true);
  assert.match(await hover(11, 2), /qtrc-pages/);
});

test('hover on a text longer than its room says where it is cut', async () => {
  const long = await client.open('long.txt', `*InputSlot "${'x'.repeat(85)}" 1\n`);
  const value = (await client.request('textDocument/hover', client.at(long.uri, 0, 14))).contents.value;
  assert.match(value, /85 bytes.*room for 79/);
  assert.match(value, /Cut after 79 bytes/);
});

test('numbers: the hover and the inlay hint say what the image gets', async () => {
  const numbers = [
    // [statement, hover says, hint]
    ['*PrivateID 05A', /hexadecimal.*reads 90 \(0x5A\)/, '= 0x5A'],
    ['*Flags 010', /hexadecimal.*reads 16 \(0x10\)/, '= 0x10'],
    ['*PresetFlags 0x5A', /reads 90 \(0x5A\)/, null],
    ['*Flags 1F', /reads 0 \(0x0\)/, '= 0x0'],
    ['*PPM -7', /decimal.*reads -7 \(0xFFFFFFF9\)/, null],
    ['*DefaultLocalTime 1.5', /reads 1 \(0x1\)/, '= 1'],
    ['*PPM -2147483648', /decimal.*reads -2147483648 \(0x80000000\)/, null],
    ['*PPM 4294967295', /decimal.*reads -1 \(0xFFFFFFFF\)/, '= -1'],
    ['*PPM 0', /reads 0 \(0x0\)/, null],
    ['*PPM -0', /reads 0 \(0x0\)/, '= 0'],
    ['*Flags 0x0', /reads 0 \(0x0\)/, null],
  ];
  const { uri: numbersUri } = await client.open('numbers.txt', numbers.map(([line]) => `${line}\n`).join(''));
  const hints = await client.request('textDocument/inlayHint', {
    textDocument: { uri: numbersUri }, range: { start: { line: 0, character: 0 }, end: { line: numbers.length, character: 0 } },
  });
  for (const [i, [line, says, label]] of numbers.entries()) {
    const value = (await client.request('textDocument/hover', client.at(numbersUri, i, line.indexOf(' ') + 1)))?.contents.value;
    assert.match(value ?? 'no hover', says, line);
    const hint = hints.find((h) => h.position.line === i);
    assert.deepEqual(hint ? [hint.position.character, hint.label] : null, label && [line.length, label], line);
  }
});

test('definition by the value the compiler reads, from every line of a statement', async () => {
  const { uri: valuesUri } = await client.open('values.txt', [
    '*Resolution 01 "600 dpi" 600', // 0
    '*DefaultResolution 1',          // 1
    '*InputSlot "Tray',              // 2  no line feed after the first part: "Tray 1"
    ' 1" 4',                         // 3
    '*DefaultInputSlot "Tray 1"',    // 4
    '  4',                           // 5
    '*DefaultResolution 2',          // 6
    '',
  ].join('\n'));
  const cases = [{ from: [1, 2], to: [[0, 0, 28]] }, { from: [4, 2], to: [[2, 3, 5]] }, { from: [5, 2], to: [[2, 3, 5]] },
    { from: [6, 2], to: null }];
  for (const c of cases) {
    const found = await client.request('textDocument/definition', client.at(valuesUri, ...c.from));
    assert.deepEqual(found && found.map((l) => [l.range.start.line, l.range.end.line, l.range.end.character]), c.to, `from ${c.from}`);
  }
});

test('definition from a default to the entry it names', async () => {
  const cases = [{ from: [7, 3], to: 8 }, { from: [6, 3], to: 4 }, { from: [8, 3], to: null }];
  for (const c of cases) {
    const found = await client.request('textDocument/definition', client.at(uri, ...c.from));
    assert.deepEqual(found === null ? null : found.map((l) => l.range.start.line), c.to === null ? null : [c.to]);
  }
});

test('references: the defaults naming an entry, the statement that wins', async () => {
  const cases = [{ from: [8, 2], lines: [7] }, { from: [4, 2], lines: [6] }, { from: [1, 2], lines: [11] }];
  for (const c of cases) {
    const found = await client.request('textDocument/references', { ...client.at(uri, ...c.from), context: { includeDeclaration: false } });
    assert.deepEqual(found.map((l) => l.range.start.line), c.lines, `from ${c.from}`);
  }
});

test('completion: keywords, entries of a default, check names', async () => {
  const labels = async (line, character) =>
    (await client.request('textDocument/completion', client.at(uri, line, character))).map((i) => i.label);
  const keywords = await labels(12, 4);
  assert.equal(keywords.length, 26);
  assert.ok(keywords.includes('*Version') && keywords.includes('*FormLandCompatible'));
  const item = (await client.request('textDocument/completion', client.at(uri, 12, 4))).find((i) => i.label === '*Version');
  assert.deepEqual(item.textEdit.range, { start: { line: 12, character: 0 }, end: { line: 12, character: 4 } });
  const details = Object.fromEntries((await client.request('textDocument/completion', client.at(uri, 12, 4))).map((i) => [i.label, i.detail]));
  assert.deepEqual([details['*Version'], details['*Flags'], details['*Resolution'], details['*DefaultForm']],
    ['values: d', 'values: h', 'values: dtd', 'values: tdddddd']);
  assert.deepEqual(await labels(14, 18), ['"Tray 1"', '"Manual"']);
  const checks = await labels(13, 20);
  assert.ok(checks.includes('hex-prefix') && checks.includes('unknown-keyword'));
  assert.deepEqual(await labels(3, 6), []);
});

test('document symbols: header statements and lists with their entries', async () => {
  const symbols = await client.request('textDocument/documentSymbol', { textDocument: { uri } });
  const shown = symbols.map((s) => (s.children ? `${s.name}[${s.children.map((c) => c.name).join('|')}]` : s.name));
  assert.deepEqual(shown, ['Version', 'FriendlyName', 'PPM', 'Resolution[1 "600 dpi" 600|2 "300 dpi" 300]',
    'DefaultResolution', 'DefaultInputSlot', 'InputSlot["Tray 1" 1|"Manual" 4]', 'Flags', 'Version', 'DefaultInputSlot']);
});

test('inlay hints: a text that fills its room is not cut, one byte more is', async () => {
  const lines = [`*InputSlot "${'x'.repeat(79)}" 1`, `*InputSlot "${'x'.repeat(80)}" 2`, `*InputSlot "${'x'.repeat(77)}あ" 3`,
    `*InputSlot "${'あ'.repeat(40)}" 4`, '*InputSlot "" 5'];
  const { uri: roomUri } = await client.open('room.txt', lines.map((l) => `${l}\n`).join(''));
  const hints = await client.request('textDocument/inlayHint', {
    textDocument: { uri: roomUri }, range: { start: { line: 0, character: 0 }, end: { line: lines.length, character: 0 } },
  });
  // あ is two bytes in code page 932: 77 + 2 fills the room, 40 of them run one past it.
  assert.deepEqual(hints.map((h) => [h.position.line, h.position.character, h.label]),
    [[1, lines[1].length - 2, 'cut after 79 bytes'], [3, lines[3].length - 2, 'cut after 79 bytes']]);
});

// Semantic tokens in order and apart (a ; inside a text is no remark), and
// each list's range around its entries', on the fixture and on texts
// where a remark, a quote and a value meet.
test('semantic tokens never overlap; a list holds its entries', async () => {
  const texts = [text, '*FriendlyName "a;b" ; remark\n*InputSlot "T;1" 4 ; x\n*PPM 3\n*InputSlot "T;\n2" 5 ;y\n'];
  for (const [i, body] of texts.entries()) {
    const { uri: shapeUri } = await client.open(`shape${i}.txt`, body);
    const { data } = await client.request('textDocument/semanticTokens/full', { textDocument: { uri: shapeUri } });
    assert.ok(data.length > 0 && data.length % 5 === 0);
    let start = 0;
    let end = 0;
    for (let k = 0; k < data.length; k += 5) {
      const [deltaLine, deltaStart, length] = data.slice(k, k + 3);
      start = deltaLine === 0 ? start + deltaStart : deltaStart;
      assert.ok(length > 0, `token ${k / 5} of text ${i} is empty`);
      assert.ok(k === 0 || deltaLine > 0 || start >= end, `token ${k / 5} of text ${i} overlaps the one before`);
      end = start + length;
    }
    const before = (a, b) => a.line < b.line || (a.line === b.line && a.character <= b.character);
    const inside = (inner, outer) => before(outer.start, inner.start) && before(inner.end, outer.end);
    for (const symbol of await client.request('textDocument/documentSymbol', { textDocument: { uri: shapeUri } })) {
      assert.ok(inside(symbol.selectionRange, symbol.range), symbol.name);
      for (const entry of symbol.children ?? []) assert.ok(inside(entry.range, symbol.range), `${symbol.name}: ${entry.name}`);
    }
  }
});
