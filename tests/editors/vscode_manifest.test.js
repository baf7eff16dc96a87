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
