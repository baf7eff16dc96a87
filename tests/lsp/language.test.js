// The server's language: the client's `locale` from initialize when qtrc
// has a catalog for it, else the environment's. What a person reads
// changes with it; `code`, `source` and the rest never do.
//
// The Japanese words are never written here: the translation is the
// catalog's to change. What the server says in Japanese must be what
// `qtrc lint` says under LANGUAGE=ja, and a hover's line what the built
// catalog (share/locale/ja/LC_MESSAGES/qtrc.mo) gives for it. The
// pseudo-locale qps wraps every message in ⟦ ⟧, so a text that slipped
// past the catalog shows even where ja.po is not yet translated.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { connect, serverCommand, environment } = require('./client');

const text = [
  '*Version 2',        // 0  overwritten by line 2
  '*PPM fast',         // 1  malformed-number
  '*Version 3',        // 2
  '*Thing 1',          // 3  unknown-keyword
  '*Flags 1F',         // 4  hex-prefix
  '',
].join('\n');

// Environments: what `qtrc lsp` inherits from the editor.
const english = { LANG: 'C.UTF-8', LANGUAGE: 'en' };
const japanese = { LANG: 'ja_JP.UTF-8' };
const pseudo = { LC_ALL: 'C.UTF-8', LANGUAGE: 'qps' };
const languageEnv = { en: english, ja: japanese, qps: pseudo };

// `qtrc lint`'s messages for the text, by line and check, in the
// language the environment gives.
function lintMessages(env) {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'qtrc-language-'));
  const file = path.join(dir, 'a.txt');
  fs.writeFileSync(file, text);
  const [command, args] = serverCommand(['lint', '--color', 'never', '--charset', 'utf-8', file]);
  const run = spawnSync(command, args, { env: environment(env), encoding: 'utf8' });
  fs.rmSync(dir, { recursive: true, force: true });
  const messages = new Map();
  for (const line of run.stdout.split(/\r?\n/)) {
    const m = /^.*?:(\d+):\d+: [^:]+: (.*) \[([a-z0-9-]+)\]$/.exec(line);
    if (m) messages.set(`${Number(m[1]) - 1} ${m[3]}`, m[2]);
  }
  assert.ok(messages.size >= 3, run.stdout + run.stderr);
  return messages;
}

// The translations a built catalog holds: GNU .mo, little-endian.
function catalog(language) {
  const mo = path.join(path.dirname(process.env.QTRC), '..', 'share', 'locale', language, 'LC_MESSAGES', 'qtrc.mo');
  const bytes = fs.readFileSync(mo);
  assert.equal(bytes.readUInt32LE(0), 0x950412de, mo);
  const count = bytes.readUInt32LE(8);
  const originals = bytes.readUInt32LE(12);
  const translations = bytes.readUInt32LE(16);
  const string = (table, i) => bytes.toString('utf8', bytes.readUInt32LE(table + 8 * i + 4),
    bytes.readUInt32LE(table + 8 * i + 4) + bytes.readUInt32LE(table + 8 * i));
  const out = new Map();
  for (let i = 0; i < count; ++i) out.set(string(originals, i), string(translations, i));
  return out;
}
const japaneseText = /[\u3040-\u30ff\u4e00-\u9fff]/;
const translated = (language, message) => (language === 'en' ? message : catalog(language).get(message) || message);

// One session: diagnostics, a hover, code action titles, a completion's
// details and a log line, as a client sees them.
async function session(options) {
  const client = await connect(options);
  try {
    const { uri, diagnostics } = await client.open('a.txt', text);
    const hover = (await client.request('textDocument/hover', client.at(uri, 0, 2))).contents.value;
    const finding = diagnostics.find((d) => d.code === 'hex-prefix');
    const actions = await client.request('textDocument/codeAction',
      { textDocument: { uri }, range: finding.range, context: { diagnostics: [finding] } });
    const directive = await client.open('b.txt', '; qtrc: disable=hex\n');
    const completion = await client.request('textDocument/completion', client.at(directive.uri, 0, 19));
    const logged = client.logs.length;
    await client.connection.sendNotification('workspace/didChangeConfiguration', { settings: { qtrc: { charset: 'ebcdic' } } });
    await client.request('textDocument/hover', client.at(uri, 0, 2));  // the log line has come before its answer
    return {
      diagnostics, hover, logs: client.logs.slice(0, logged), settingLog: client.logs.slice(logged).join('\n'),
      titles: actions.map((a) => a.title),
      details: (Array.isArray(completion) ? completion : completion.items).map((i) => i.detail),
    };
  } finally {
    assert.equal(await client.close(), 0);
  }
}

// What each language must give: the same findings as English, each
// message as `qtrc lint` says it in that language.
const machineParts = (diagnostics) => diagnostics.map(({ message, ...rest }) => rest);
let reference;
test.before(async () => { reference = await session({ env: english }); });

const cases = [
  { name: 'locale ja in an English environment', locale: 'ja', env: english, speaks: 'ja' },
  { name: 'locale ja-JP (a region)', locale: 'ja-JP', env: english, speaks: 'ja' },
  { name: 'locale en under LANG=ja_JP.UTF-8', locale: 'en', env: japanese, speaks: 'en' },
  { name: 'locale en-US over LANGUAGE=qps', locale: 'en-US', env: pseudo, speaks: 'en' },
  { name: 'locale qps in an English environment', locale: 'qps', env: english, speaks: 'qps' },
  { name: 'no locale: LANG=ja_JP.UTF-8', env: japanese, speaks: 'ja' },
  { name: 'no locale: LANGUAGE=qps', env: pseudo, speaks: 'qps' },
  { name: 'a locale without a catalog: the environment, and a log line', locale: 'fr-FR', env: pseudo, speaks: 'qps', logs: /fr-FR/ },
];

for (const c of cases) {
  test(c.name, async () => {
    const got = await session({ locale: c.locale, env: c.env });
    assert.deepEqual(machineParts(got.diagnostics), machineParts(reference.diagnostics));
    const lint = lintMessages(languageEnv[c.speaks]);
    for (const d of got.diagnostics) {
      assert.equal(d.message, lint.get(`${d.range.start.line} ${d.code}`), `${d.code} on line ${d.range.start.line}`);
    }
    const overwritten = '\n\nThis statement sets nothing in the image: a later one overwrites it, or it is not read.';
    assert.ok(got.hover.includes(translated(c.speaks, overwritten)), got.hover);
    if (c.speaks === 'qps') {
      // Every line a person reads came through the catalog.
      for (const d of got.diagnostics) assert.match(d.message, /^⟦.*⟧$/s);
      for (const t of [...got.titles, ...got.details, got.settingLog]) assert.match(t, /⟦/, t);
    } else if (c.speaks === 'ja') {
      // The catalog's words are Japanese; the check names in them stay.
      for (const d of got.diagnostics) assert.match(d.message, japaneseText, d.message);
      assert.match(got.hover, japaneseText);
    } else if (c.speaks === 'en') {
      assert.deepEqual(got.diagnostics, reference.diagnostics);
      assert.equal(got.hover, reference.hover);
      assert.deepEqual(got.titles, reference.titles);
      assert.deepEqual(got.details, reference.details);
      assert.equal(got.settingLog, reference.settingLog);
    }
    if (c.logs) assert.match(got.logs.join('\n'), c.logs);
    else assert.deepEqual(got.logs, []);
  });
}
