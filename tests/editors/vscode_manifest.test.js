// The VS Code extension's manifest: which files it takes for descriptions,
// and that its parts name each other rightly. Run with `node --test`.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '../..');
const extension = path.join(root, 'editors/vscode');
const manifest = JSON.parse(fs.readFileSync(path.join(extension, 'package.json'), 'utf8'));
const [language] = manifest.contributes.languages;
const firstLine = new RegExp(language.firstLine);

test('the first statement of every example description is recognised', () => {
    const examples = fs.readdirSync(path.join(root, 'examples')).filter(n => n.endsWith('.txt'));
    assert.ok(examples.length > 0);
    for (const name of examples) {
        const lines = fs.readFileSync(path.join(root, 'examples', name), 'latin1').split(/\r\n|\r|\n/);
        const statement = lines.find(line => !/^[ \t]*(;|$)/.test(line));
        assert.match(statement, firstLine, name);
    }
});

test('first lines: descriptions are taken, other texts are not', () => {
    const cases = [
        ['*Version 2', true],
        ['  *Resolution: 1 "600 dpi" 600', true],
        ['\t*FormLandCompatible "A4" 1 2 3 4 5 6', true],
        ['*PPM', true],
        ['*Reso:lution 1 "600 dpi" 600', true],  // colons are dropped anywhere in a token
        [':*Version 2', true],
        ['*Version:2', false],
        ['; qtrc: disable-file=text-cut', true],
        ['; qtrc decompile: from the compiled image op.img (280 bytes)', true],
        // Other files begin with ';' comments too (a driver's .inf, an .ini):
        // a plain comment claims nothing.
        ['; Office Printer OP-1', false],
        ['; OEMSETUP.INF -- printer driver installation', false],
        ['; qtrcfile', false],
        ['*version 2', false],          // keywords are case-sensitive
        ['*Versions 2', false],
        ['*Version;2', false],
        ['Hello, world', false],
        ['#!/bin/sh', false],
        ['[Section]', false],
        ['', false],
    ];
    for (const [line, taken] of cases) {
        assert.strictEqual(firstLine.test(line), taken, JSON.stringify(line));
    }
});

test('the grammar, language configuration and defaults belong to the language', () => {
    const [grammar] = manifest.contributes.grammars;
    assert.strictEqual(grammar.language, language.id);
    const rules = JSON.parse(fs.readFileSync(path.join(extension, grammar.path), 'utf8'));
    assert.strictEqual(rules.scopeName, grammar.scopeName);
    assert.ok(fs.existsSync(path.join(extension, language.configuration)));
    // The driver reads code page 932: the editor must decode the file the same way.
    const defaults = manifest.contributes.configurationDefaults[`[${language.id}]`];
    assert.strictEqual(defaults['files.encoding'], 'shiftjis');
    // Saving never adds a line end to a last line the compiler does not
    // read, nor cuts blanks inside a text that runs on over lines.
    assert.strictEqual(defaults['files.insertFinalNewline'], false);
    assert.strictEqual(defaults['files.trimTrailingWhitespace'], false);
    assert.ok(manifest.activationEvents.includes(`onLanguage:${language.id}`));
    assert.match(fs.readFileSync(path.join(extension, manifest.main), 'utf8'), new RegExp(`'${language.id}'`));
});

// The extension's own words in English (package.nls.json) and Japanese
// (package.nls.ja.json, l10n/bundle.l10n.ja.json): each text the manifest
// names as %key%, and each that extension.js gives vscode.l10n.t, has its
// translation; the code it quotes (`qtrc lsp`), the setting names and the
// placeholders stay as they are.
const nls = (name) => JSON.parse(fs.readFileSync(path.join(extension, name), 'utf8'));
// What a translation must keep: `code`, {0}, and names such as qtrc.path.
const kept = (text) => [...text.matchAll(/`[^`]*`|\{\d+\}|\b[a-z]+(?:\.[a-zA-Z]+)+\b/g)].map((m) => m[0]).sort();
const japanese = /[\u3040-\u30ff\u4e00-\u9fff]/;

function manifestKeys(value, found = []) {
    if (typeof value === 'string') {
        const m = /^%(.+)%$/.exec(value);
        if (m) found.push(m[1]);
    } else if (value && typeof value === 'object') {
        for (const v of Object.values(value)) manifestKeys(v, found);
    }
    return found;
}

test('every text of the manifest is in package.nls.json and translated in package.nls.ja.json', () => {
    const keys = manifestKeys(manifest).sort();
    const english = nls('package.nls.json');
    const ja = nls('package.nls.ja.json');
    // What a user reads: the names, the settings' descriptions, the command.
    for (const where of [manifest.displayName, manifest.description, manifest.contributes.commands[0].title,
        ...Object.values(manifest.contributes.configuration.properties).map((p) => p.description)]) {
        assert.match(where, /^%.+%$/, 'written in the manifest, not in package.nls.json');
    }
    assert.deepStrictEqual(Object.keys(english).sort(), keys, 'package.nls.json: one text for each %key%');
    assert.deepStrictEqual(Object.keys(ja).sort(), keys, 'package.nls.ja.json: one text for each %key%');
    for (const key of keys) {
        assert.ok(english[key].trim(), key);
        assert.notStrictEqual(ja[key], english[key], `${key} is not translated`);
        assert.match(ja[key], japanese, `${key} is not Japanese`);
        assert.deepStrictEqual(kept(ja[key]), kept(english[key]), key);
    }
});

test('every text extension.js shows is translated in l10n/bundle.l10n.ja.json', () => {
    assert.strictEqual(manifest.l10n, './l10n');
    const source = fs.readFileSync(path.join(extension, manifest.main), 'utf8');
    const shown = [...source.matchAll(/vscode\.l10n\.t\('((?:[^'\\]|\\.)*)'/g)].map((m) => m[1]).sort();
    assert.ok(shown.length > 0);
    // A text built outside vscode.l10n.t is shown in English only.
    assert.doesNotMatch(source, /vscode\.l10n\.t\(`/);
    const ja = nls('l10n/bundle.l10n.ja.json');
    assert.deepStrictEqual(Object.keys(ja).sort(), shown);
    for (const text of shown) {
        assert.match(ja[text], japanese, text);
        assert.deepStrictEqual(kept(ja[text]), kept(text), text);
    }
});
