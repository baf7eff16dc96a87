// Formatting over the wire: the edits the server sends, applied as a
// client applies them (UTF-16 columns), turn each of qtrc fmt's input
// fixtures into its golden text; they are whole lines and leave every
// line the formatter keeps alone; a range formats only its statements.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { connect } = require('./client');

const fixtures = path.join(__dirname, '..', 'qtrc', 'fmt');

// The fixture as an editor holds it (code page 932 decoded, or UTF-8 with
// its byte order mark as U+FEFF).
const decoded = (file, charset) =>
  new TextDecoder(charset === 'utf-8' ? 'utf-8' : 'shift_jis', { ignoreBOM: true }).decode(fs.readFileSync(file));

// Line starts as the protocol counts lines (CR LF, LF, lone CR).
function lineStarts(text) {
  const starts = [0];
  for (let i = 0; i < text.length; ++i) {
    if (text[i] === '\r' && text[i + 1] === '\n') ++i;
    if (text[i] === '\r' || text[i] === '\n') starts.push(i + 1);
  }
  return starts;
}

// The text with the edits made, and the lines of the original they cover.
function apply(text, edits) {
  const starts = lineStarts(text);
  const offset = ({ line, character }) => (line < starts.length ? Math.min(starts[line] + character, text.length) : text.length);
  const covered = new Set();
  const placed = edits.map((e) => {
    assert.equal(e.range.start.character, 0, 'an edit begins at a line start');
    for (let l = e.range.start.line; l < e.range.end.line || (l === e.range.end.line && e.range.end.character > 0); ++l) covered.add(l);
    return [offset(e.range.start), offset(e.range.end), e.newText];
  }).sort((a, b) => a[0] - b[0]);
  let out = '';
  let at = 0;
  for (const [begin, end, newText] of placed) {
    assert.ok(at <= begin, 'edits do not overlap');
    out += text.slice(at, begin) + newText;
    at = end;
  }
  return { text: out + text.slice(at), covered };
}

const options = { tabSize: 8, insertSpaces: false, trimTrailingWhitespace: true, insertFinalNewline: true };

test('each fixture formats to its golden text, edited over the lines that change only', async () => {
  const names = fs.readdirSync(fixtures).filter((f) => f.endsWith('.in.txt')).map((f) => f.slice(0, -'.in.txt'.length));
  assert.ok(names.includes('shift-jis') && names.includes('utf-8'), names.join(' '));
  for (const charset of ['cp932', 'utf-8']) {
    const client = await connect({ initializationOptions: { qtrc: { charset } } });
    for (const name of names.filter((n) => (n === 'utf-8') === (charset === 'utf-8'))) {
      const text = decoded(path.join(fixtures, `${name}.in.txt`), charset);
      const golden = decoded(path.join(fixtures, `${name}.golden.txt`), charset);
      const { uri } = await client.open(`${name}.txt`, text);
      const edits = await client.request('textDocument/formatting', { textDocument: { uri }, options });
      const applied = apply(text, edits);
      assert.equal(applied.text, golden, name);
      // A line kept as it is, at its place in both, is in no edit.
      const lines = text.split(/\r\n|\n|\r/);
      const goldenLines = golden.split(/\r\n|\n|\r/);
      const ends = (t) => t.match(/\r\n|\n|\r/g) ?? [];
      if (ends(text).join() === ends(golden).join() && lines.length === goldenLines.length) {
        lines.forEach((line, i) => assert.ok(line !== goldenLines[i] || !applied.covered.has(i), `${name}: line ${i} kept, yet edited`));
      }
      assert.ok(edits.length > 0 && applied.covered.size < lines.length, `${name}: never the whole document`);
      // Formatted once, nothing is left to change.
      await client.change(uri, 2, [{ text: applied.text }]);
      assert.deepEqual(await client.request('textDocument/formatting', { textDocument: { uri }, options }), [], name);
    }
    assert.equal(await client.close(), 0);
  }
});

test('a range formats the statements it touches; Japanese lines around it stay', async () => {
  const client = await connect();
  const text = [
    '; 事務所用プリンタ  ',          // 0
    '*FriendlyName   "表ソ  プリンタ"', // 1
    '*PPM  16 ; 毎分',               // 2
    '*Resolution  1  "高画質"',        // 3
    '   600',                         // 4  (the statement's last value)
    '*Version  3',                    // 5
    '',
  ].join('\r\n');
  const { uri } = await client.open('range.txt', text);
  const cases = [
    { range: [[1, 3], [1, 5]], lines: [1], line: '*FriendlyName "表ソ  プリンタ"' },
    { range: [[2, 0], [2, 0]], lines: [2], line: '*PPM 16 ; 毎分' },
    { range: [[0, 2], [0, 2]], lines: [0], line: '; 事務所用プリンタ' },
  ];
  for (const c of cases) {
    const range = { start: { line: c.range[0][0], character: c.range[0][1] }, end: { line: c.range[1][0], character: c.range[1][1] } };
    const edits = await client.request('textDocument/rangeFormatting', { textDocument: { uri }, range, options });
    const applied = apply(text, edits);
    assert.deepEqual([...applied.covered], c.lines, JSON.stringify(c.range));
    const before = text.split('\r\n');
    const after = applied.text.split('\r\n');
    assert.equal(after[c.lines[0]], c.line);
    after.forEach((line, i) => { if (!c.lines.includes(i)) assert.equal(line, before[i], `line ${i}`); });
  }
  assert.equal(await client.close(), 0);
});
