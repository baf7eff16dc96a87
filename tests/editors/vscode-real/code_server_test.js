// The packaged extension in a real VS Code: code-server serves the
// workbench and the extension host, Debian's Chromium shows it, and the
// test works it through the page as a user would, against this build's
// qtrc lsp. A Shift-JIS description with one finding (a default that
// names no entry, with a sure quick fix, and two badly spaced lines to
// format) is opened after a start that failed. Then the display language
// is switched to Japanese through a stand-in language pack, and the
// extension's command and the server's findings follow it.
//
// Usage: node code_server_test.js QTRC VSIX WORK
//   QTRC   the qtrc program the extension starts (qtrc.path)
//   VSIX   the packaged extension
//   WORK   a folder for the run; emptied first
// With SCREENSHOT=FILE.png it also saves a picture of the editor with the
// finding and the hover on a keyword.
'use strict';
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const [qtrc, vsix, work] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!work) {
    console.error('usage: node code_server_test.js QTRC VSIX WORK');
    process.exit(2);
}
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const codeServerEntry = path.join(__dirname, 'node_modules/code-server/out/node/entry.js');
for (const [what, file] of [['code-server', codeServerEntry], ['Chromium', CHROMIUM], ['qtrc', qtrc], ['the .vsix', vsix]]) {
    if (!fs.existsSync(file)) {
        console.error(`${what} is missing: ${file}` +
                      (what === 'code-server' ? ' (scripts/install-deps.sh installs it)' : ''));
        process.exit(1);
    }
}
const { chromium } = require('playwright-core');

const started = Date.now();
const seconds = () => ((Date.now() - started) / 1000).toFixed(1);
const userData = path.join(work, 'user-data');
const folder = path.join(work, 'printer');
const description = path.join(folder, 'descriptions', 'office.txt');
const fixture = fs.readFileSync(path.join(__dirname, 'office.txt'));

// What the one finding and its fix look like; the fix writes the entry's
// full-width １ (82 50 in code page 932) where the default has 1.
const FINDING = '*DefaultInputSlot "トレイ1" matches no *InputSlot entry; did you mean "トレイ１"?';
const FIX_TITLE = 'Change to "トレイ１"';
const FIXED_LINE = '*DefaultInputSlot "トレイ１" 1';
const fixedBytes = Buffer.from(fixture.toString('latin1').replace(
    '*DefaultInputSlot "\x83g\x83\x8c\x83C1"', '*DefaultInputSlot "\x83g\x83\x8c\x83C\x82P"'), 'latin1');
if (fixedBytes.equals(fixture)) throw new Error('office.txt has no *DefaultInputSlot "トレイ1"');
// Two badly spaced lines, one Japanese, as formatting shapes them: Format
// Selection on line 7 mends that line only, Format Document line 4 too.
const SPACED = [
    { line: 7, bytes: '*InputSlot   "\x8e\xe8\x8d\xb7\x82\xb5" 4  ', shaped: '*InputSlot "手差し" 4',
      shapedBytes: '*InputSlot "\x8e\xe8\x8d\xb7\x82\xb5" 4' },
    { line: 4, bytes: '*Resolution  1   "\x8d\x82\x89\xe6\x8e\xbf"  600', shaped: '*Resolution 1 "高画質" 600',
      shapedBytes: '*Resolution 1 "\x8d\x82\x89\xe6\x8e\xbf" 600' },
];
const formattedBytes = Buffer.from(SPACED.reduce((text, s) => {
    if (!text.includes(`${s.bytes}\n`)) throw new Error(`office.txt has no line ${JSON.stringify(s.bytes)}`);
    return text.replace(`${s.bytes}\n`, `${s.shapedBytes}\n`);
}, fixedBytes.toString('latin1')), 'latin1');

let server;   // code-server, in a process group of its own with everything it starts
let browser;
const notices = [];   // what the page told the user: dialogs and notifications

function writeJson(file, value) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, JSON.stringify(value, null, 2));
}

// Polls until check() gives a truthy value, which it returns.
async function until(what, check, ms = 20000) {
    const deadline = Date.now() + ms;
    let last;
    for (;;) {
        try {
            last = await check();
            if (last) return last;
        } catch (e) {
            last = e.message;
        }
        if (Date.now() > deadline) throw new Error(`${what}: not within ${ms / 1000} s (last seen: ${JSON.stringify(last)})`);
        await new Promise((r) => setTimeout(r, 100));
    }
}

function run(program, args, options = {}) {
    return new Promise((resolve, reject) => {
        const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
        let output = '';
        child.stdout.on('data', (d) => { output += d; });
        child.stderr.on('data', (d) => { output += d; });
        child.on('error', reject);
        child.on('exit', (code) => (code === 0 ? resolve(output) : reject(new Error(`${program} ${args.join(' ')}: exit ${code}\n${output}`))));
    });
}

// The workbench's own log files and each output channel's (the extension
// host writes them under the user-data folder).
function logFiles(filter = () => true) {
    const found = [];
    const walk = (dir) => {
        for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
            const file = path.join(dir, entry.name);
            if (entry.isDirectory()) walk(file);
            else if (entry.name.endsWith('.log') && filter(entry.name)) found.push(file);
        }
    };
    if (fs.existsSync(path.join(userData, 'logs'))) walk(path.join(userData, 'logs'));
    return found.sort();
}
// The "qtrc lsp" channel: one for every client the extension starts.
const channelFiles = () => logFiles((name) => /^\d+-qtrc lsp\.log$/.test(name));
const qtrcChannel = () => channelFiles().map((f) => fs.readFileSync(f, 'utf8')).join('');
const count = (text, what) => text.split(what).length - 1;

// VS Code shows a display language only with a language pack for it, and
// the real ones come from the marketplace. A stand-in for Japanese, with
// no translations of VS Code's own words (they stay English), makes `ja`
// the display language offline, as the real one would: the language
// extensions see (vscode.env.language), their package.nls.ja.json, and
// the client's locale.
async function languagePack() {
    const dir = path.join(work, 'language-pack-ja');
    writeJson(path.join(dir, 'package.json'), {
        name: 'ja-stand-in', publisher: 'tests', version: '1.0.0', engines: { vscode: '^1.82.0' },
        categories: ['Language Packs'],
        contributes: { localizations: [{ languageId: 'ja', languageName: 'Japanese', localizedLanguageName: '日本語',
            translations: [{ id: 'vscode', path: './translations/vscode.i18n.json' }] }] },
    });
    writeJson(path.join(dir, 'translations', 'vscode.i18n.json'), { version: '1.0.0', contents: {} });
    const out = path.join(work, 'language-pack-ja.vsix');
    const vsce = path.join(__dirname, '../../../editors/vscode/node_modules/@vscode/vsce/vsce');
    await run(process.execPath, [vsce, 'package', '--skip-license', '--allow-missing-repository', '--out', out], { cwd: dir });
    return out;
}

async function startCodeServer() {
    const config = path.join(work, 'config.yaml');
    fs.writeFileSync(config, 'auth: none\ncert: false\n');
    const common = ['--config', config, '--user-data-dir', userData, '--extensions-dir', path.join(work, 'extensions')];
    await run(process.execPath, [codeServerEntry, ...common, '--install-extension', vsix,
                                 '--install-extension', await languagePack()]);
    // What the server notes of a language pack installed from the
    // workbench; installed from the command line, it is not noted.
    const pack = path.join(work, 'extensions', 'tests.ja-stand-in-1.0.0');
    writeJson(path.join(userData, 'languagepacks.json'), {
        ja: { hash: 'stand-in', label: '日本語', extensions: [{ extensionIdentifier: { id: 'tests.ja-stand-in' }, version: '1.0.0' }],
              translations: { vscode: path.join(pack, 'translations', 'vscode.i18n.json') } },
    });
    // Port 0: the system picks a free one, and code-server says which.
    // An English environment, which the servers the extension starts
    // inherit: their Japanese comes from the display language alone.
    const english = { ...process.env, LANG: 'C.UTF-8', LANGUAGE: 'en' };
    delete english.LC_ALL;
    delete english.LC_MESSAGES;
    server = spawn(process.execPath, [codeServerEntry, ...common, '--auth', 'none', '--bind-addr', '127.0.0.1:0',
                                      '--disable-telemetry', '--disable-update-check', '--disable-workspace-trust', folder],
                   { stdio: ['ignore', 'pipe', 'pipe'], detached: true, env: english });
    let output = '';
    server.stdout.on('data', (d) => { output += d; });
    server.stderr.on('data', (d) => { output += d; });
    server.output = () => output;
    return until('code-server listening', () => {
        if (server.exitCode !== null) throw new Error(`code-server exited: ${output}`);
        const m = /HTTP server listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
        return m && m[1];
    });
}

// ---- the page -------------------------------------------------------------

async function quickInput(page, keys, text, row) {
    await page.keyboard.press(keys);
    const input = page.locator('.quick-input-widget input');
    await input.waitFor();
    await input.fill(text);
    await page.locator('.quick-input-list .monaco-list-row', { hasText: row }).first().click();
    await page.locator('.quick-input-widget').waitFor({ state: 'hidden' });
}
const runCommand = (page, title) => quickInput(page, 'F1', `>${title}`, title);

async function goTo(page, line, column) {
    await page.keyboard.press('Control+G');
    const input = page.locator('.quick-input-widget input');
    await input.waitFor();
    await input.fill(`:${line}:${column}`);
    await page.keyboard.press('Enter');
    await until(`the cursor at ${line}:${column}`, async () =>
        (await page.locator('.statusbar').innerText()).includes(`Ln ${line}, Col ${column}`));
}

// The Problems panel's rows, as their text reads.
async function problemRows(page) {
    return page.locator('.markers-panel .monaco-list-row').allInnerTexts();
}
async function problemCount(page) {
    const badge = page.locator('.panel .composite-bar .action-item:has(.action-label[aria-label^="Problems"]) .badge-content');
    return (await badge.count()) && (await badge.isVisible()) ? Number(await badge.innerText()) : 0;
}
// The editor's line as shown (Monaco draws blanks as no-break spaces).
async function editorLine(page, line) {
    const lines = await page.locator('.editor-instance .view-lines .view-line').evaluateAll((els) =>
        els.map((e) => ({ top: parseFloat(e.style.top), text: e.textContent.replace(/\u00a0/g, ' ') }))
            .sort((a, b) => a.top - b.top).map((l) => l.text));
    return lines[line - 1];
}
async function statusItems(page) {
    return page.locator('.statusbar .statusbar-item').allInnerTexts().then((t) => t.map((s) => s.trim()));
}

const checks = [];
async function check(name, fn) {
    const t = Date.now();
    await fn();
    checks.push(name);
    console.log(`ok ${checks.length} - ${name} (${((Date.now() - t) / 1000).toFixed(1)} s)`);
}

async function main() {
    fs.rmSync(work, { recursive: true, force: true });
    fs.mkdirSync(path.dirname(description), { recursive: true });
    fs.writeFileSync(description, fixture);
    // As a user sets it up: descriptions known by their folder (which also
    // makes them open in Shift-JIS), the program per machine (qtrc.path is
    // machine-overridable: in a remote window such as code-server's it is
    // read from the machine's settings, not the user's). The program is
    // missing at first.
    writeJson(path.join(userData, 'User/settings.json'), {
        'files.associations': { '**/descriptions/*.txt': 'qtr-description' },
        'workbench.startupEditor': 'none',
        'workbench.tips.enabled': false,
        'workbench.enableExperiments': false,
        'extensions.autoCheckUpdates': false,
        'extensions.ignoreRecommendations': true,
        'telemetry.telemetryLevel': 'off',
        'git.enabled': false,
        'editor.minimap.enabled': false,
        'editor.hover.delay': 200,
    });
    const machineSettings = path.join(userData, 'Machine/settings.json');
    const missing = path.join(work, 'no-such-folder', 'qtrc');
    writeJson(machineSettings, { 'qtrc.path': missing, 'qtrc.trace.server': 'messages' });

    const url = await startCodeServer();
    browser = await chromium.launchPersistentContext(path.join(work, 'chromium-profile'), {
        executablePath: CHROMIUM,
        viewport: { width: 1000, height: 560 },
        // No network beyond the page: Chromium's own services find none here.
        args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const page = browser.pages()[0] || await browser.newPage();
    page.setDefaultTimeout(20000);
    await page.goto(url);
    await page.locator('.monaco-workbench .part.statusbar').waitFor({ timeout: 40000 });
    console.log(`# workbench loaded after ${seconds()} s`);

    await quickInput(page, 'Control+P', 'office.txt', 'office.txt');
    await page.locator('.editor-instance .view-lines').waitFor();

    await check('the description opens as a description, decoded as Shift-JIS', async () => {
        const items = await until('language and encoding in the status bar', async () => {
            const s = await statusItems(page);
            return s.includes('Printer description') && s.includes('Shift JIS') && s;
        });
        const first = await editorLine(page, 1);
        if (first !== '; 事務所用プリンタ OP-1 の説明') throw new Error(`line 1 reads ${JSON.stringify(first)} (${items})`);
    });

    await check('a missing program: the start fails, and so does a restart, without "not running"', async () => {
        const failed = "couldn't create connection to server";
        await until('the failed start in the qtrc lsp channel', () => count(qtrcChannel(), failed) === 1);
        await runCommand(page, 'qtrc: Restart the qtrc language server');
        // The client tells the launch error itself; the command adds no
        // dialog of its own.
        await until('the failed restart in the qtrc lsp channel', () => count(qtrcChannel(), failed) === 2);
        if (!qtrcChannel().includes('ENOENT')) throw new Error(`no launch error in the channel:\n${qtrcChannel()}`);
        if (await page.locator('.monaco-dialog-box').count()) {
            throw new Error(`a dialog: ${await page.locator('.monaco-dialog-box').innerText()}`);
        }
        // Read, then out of the way (also of the picture).
        notices.push(...await page.locator('.notifications-toasts').allInnerTexts());
        await runCommand(page, 'Notifications: Clear All Notifications');
        await runCommand(page, 'View: Close Primary Side Bar');
    });

    await check('a corrected qtrc.path starts the server: the finding shows', async () => {
        writeJson(machineSettings, { 'qtrc.path': qtrc, 'qtrc.trace.server': 'messages' });
        await page.keyboard.press('Control+Shift+M');
        await until('the finding in the Problems panel', async () =>
            (await problemRows(page)).some((r) => r.includes(FINDING)));
    });

    await check('the restart command restarts a running server', async () => {
        await runCommand(page, 'qtrc: Restart the qtrc language server');
        await until('a second initialize', () => count(qtrcChannel(), "Received response 'initialize") === 2);
        await until('the finding after the restart', async () =>
            (await problemRows(page)).some((r) => r.includes(FINDING)));
    });

    await check('hover on a keyword shows what the server says of it', async () => {
        await page.locator('.editor-instance .view-lines').click();
        await goTo(page, 3, 2);
        await page.keyboard.press('Control+K');
        await page.keyboard.press('Control+I');
        const text = await until('the hover', async () => {
            const hover = page.locator('.monaco-hover:not(.hidden) .monaco-hover-content');
            return (await hover.count()) && (await hover.first().innerText());
        });
        // *PPM 16: the field and the four bytes it gets in the image.
        if (!/PPM/.test(text) || !text.includes('10 00 00 00')) throw new Error(`hover: ${JSON.stringify(text)}`);
    });

    await check('the finding shows exactly once, and nothing is pushed beside what is pulled', async () => {
        // The hover's answer came after anything the server sent before it.
        const rows = (await problemRows(page)).filter((r) => r.includes('matches no *InputSlot entry'));
        const total = await problemCount(page);
        if (rows.length !== 1 || total !== 1) throw new Error(`Problems: ${total} (${JSON.stringify(await problemRows(page))})`);
        const channel = qtrcChannel();
        if (!channel.includes("Received response 'textDocument/diagnostic")) throw new Error(`no pull traced:\n${channel}`);
        const pushed = count(channel, "Received notification 'textDocument/publishDiagnostics'");
        if (pushed) throw new Error(`the server pushed diagnostics ${pushed} times to a client that pulls them`);
    });

    if (process.env.SCREENSHOT) {
        await page.screenshot({ path: process.env.SCREENSHOT, animations: 'disabled' });
        console.log(`# screenshot: ${process.env.SCREENSHOT}`);
    }
    await check('the hover\'s link shows the statement\'s bytes in the page of the image, beside the text', async () => {
        // The hover is still open on *PPM, line 3.
        await page.locator('.monaco-hover:not(.hidden) a', { hasText: 'Its bytes in the image' }).click();
        const tab = page.locator('.tabs-container .tab', { hasText: 'office.txt: image' });
        await tab.waitFor();
        // The panel's page, inside the webview's own two frames.
        const info = page.frameLocator('iframe.webview.ready').frameLocator('#active-frame').locator('#info');
        const said = await until('the line selected in the page', async () => {
            const text = await info.innerText();
            return /^line 3: 1 field: PPM$/.test(text) && text;
        });
        // The page is the document as the editor holds it, decoded as its texts are.
        const line = page.frameLocator('iframe.webview.ready').frameLocator('#active-frame').locator('#lines li').nth(1);
        const second = await line.innerText();
        if (!second.includes('オフィス プリンタ')) throw new Error(`line 2 in the page reads ${JSON.stringify(second)} (${said})`);
        await tab.locator('.codicon-close').click();
        await tab.waitFor({ state: 'detached' });
    });
    await page.keyboard.press('Escape');

    await check('the server\'s quick fix mends the text, and the finding goes', async () => {
        await goTo(page, 8, 2);
        await page.keyboard.press('Control+.');
        // The menu takes keys (a layer over the page takes the pointer).
        await page.locator('.action-widget .monaco-list-row', { hasText: FIX_TITLE }).first().waitFor();
        await until(`${FIX_TITLE} chosen in the menu`, async () => {
            const focused = await page.locator('.action-widget .monaco-list-row.focused').getAttribute('aria-label');
            if (focused === FIX_TITLE) return true;
            await page.keyboard.press('ArrowDown');
            return false;
        });
        await page.keyboard.press('Enter');
        await until('the line as fixed', async () => (await editorLine(page, 8)) === FIXED_LINE);
        await until('no problems left', async () =>
            (await problemCount(page)) === 0 && (await problemRows(page)).every((r) => !r.includes('InputSlot')));
    });

    await check('saved, the file is Shift-JIS with only the fix changed', async () => {
        await page.keyboard.press('Control+S');
        await until('the file saved', () => fs.readFileSync(description).equals(fixedBytes));
    });

    await check('Format Selection shapes the selected line only', async () => {
        const [selected, other] = SPACED;
        await goTo(page, selected.line, 1);
        await page.keyboard.press('Shift+End');
        await runCommand(page, 'Format Selection');
        await until('the selected line shaped', async () => (await editorLine(page, selected.line)) === selected.shaped);
        const untouched = await editorLine(page, other.line);
        if (untouched === other.shaped) throw new Error(`line ${other.line} was formatted too: ${JSON.stringify(untouched)}`);
    });

    await check('Format Document shapes the other line; saved, the file is Shift-JIS with only those lines changed', async () => {
        await runCommand(page, 'Format Document');
        await until('the line shaped', async () => (await editorLine(page, SPACED[1].line)) === SPACED[1].shaped);
        await page.keyboard.press('Control+S');
        await until('the file saved as formatted', () => fs.readFileSync(description).equals(formattedBytes));
        const channel = qtrcChannel();
        for (const method of ['textDocument/rangeFormatting', 'textDocument/formatting']) {
            if (!channel.includes(`Received response '${method}`)) throw new Error(`no ${method} traced:\n${channel}`);
        }
    });

    await check('no crash or exit of the server, and no "not running" anywhere', async () => {
        const findIn = (where, text, bad) => {
            const m = bad.exec(text);
            if (m) throw new Error(`${where}: ${text.slice(Math.max(0, m.index - 200), m.index + 200)}`);
        };
        // The one server that ended, at the restart, did so as asked
        // (shutdown, exit: code 0); the client notes that as an error.
        const channels = logFiles((name) => /^\d+-qtrc lsp\.log$/.test(name));
        if (channels.length !== 1) throw new Error(`a channel for each client: ${channels.join(', ')}`);
        const channel = qtrcChannel();
        const ended = count(channel, 'Server process exited');
        if (ended !== 1 || !channel.includes('Server process exited with code 0.')) throw new Error(`servers ended: ${ended}\n${channel}`);
        findIn('the qtrc lsp channel', channel.replace('Server process exited with code 0.', ''),
               /crash|exited|erroring|got closed|not running/i);
        notices.push(...await page.locator('.notifications-toasts, .notifications-center').allInnerTexts());
        for (const [where, text] of [...logFiles().map((f) => [f, fs.readFileSync(f, 'utf8')]), ['notices', notices.join('\n')]]) {
            findIn(where, text, /can't be stopped|Client is not running/i);
        }
    });

    // ---- in Japanese ----------------------------------------------------
    // The display language chosen as a user chooses it, from a language
    // pack (the stand-in: VS Code's own words stay English). The
    // extension's words (package.nls.ja.json) and the server's (its
    // catalog) follow it: the client sends it as initialize's locale.
    const findings = path.join(folder, 'descriptions', 'findings.txt');
    fs.writeFileSync(findings, '*PPM fast\n*Thing 1\n*Flags 1F\n');
    // The catalog's words, whatever the translation says now.
    const expected = lintMessages(findings, { LC_ALL: 'C.UTF-8', LANGUAGE: 'ja' });
    if (!expected.some(({ message }) => /[\u3040-\u30ff\u4e00-\u9fff]/.test(message))) {
        throw new Error(`qtrc lint under LANGUAGE=ja says no Japanese: ${JSON.stringify(expected)}`);
    }
    const nlsJa = JSON.parse(fs.readFileSync(path.join(__dirname, '../../../editors/vscode/package.nls.ja.json'), 'utf8'));
    // The client's trace with each message's params, from the next start.
    writeJson(machineSettings, { 'qtrc.path': qtrc, 'qtrc.trace.server': 'verbose' });
    const earlier = new Set(channelFiles());
    const newChannel = () => channelFiles().filter((f) => !earlier.has(f)).map((f) => fs.readFileSync(f, 'utf8')).join('');

    await check('"Configure Display Language" offers the language pack; choosing it reloads the window in it', async () => {
        await runCommand(page, 'Configure Display Language');
        await page.locator('.quick-input-list .monaco-list-row', { hasText: '日本語' }).first().click();
        const reloaded = page.waitForEvent('load');
        await page.locator('.monaco-dialog-box .monaco-button', { hasText: 'Restart' }).click();
        await reloaded;
        await page.locator('.monaco-workbench .part.statusbar').waitFor({ timeout: 40000 });
        const argv = fs.readFileSync(path.join(userData, 'User/argv.json'), 'utf8');
        if (!/"locale": "ja"/.test(argv)) throw new Error(`argv.json: ${argv}`);
    });
    await quickInput(page, 'Control+P', 'findings.txt', 'findings.txt');

    await check('in Japanese: the client sends the display language as initialize\'s locale', async () => {
        const locale = await until('the initialize params in the trace', () => /"locale": "([^"]*)"/.exec(newChannel()));
        if (locale[1] !== 'ja') throw new Error(`initialize's locale: ${locale[1]}`);
    });

    await check('in Japanese: the findings in the Problems panel as the catalog words them', async () => {
        await page.keyboard.press('Control+Shift+M');
        await until('every finding, in the catalog\'s words, with its check', async () => {
            const rows = await problemRows(page);
            // A row: the message, the source, the check, the place.
            const shown = ({ line, message, check: name }) => rows.some((r) => {
                const parts = r.split('\n');
                return parts[0] === message && parts.includes(name) && r.includes(`[Ln ${line}, `);
            });
            if (expected.every(shown)) return true;
            throw new Error(`rows ${JSON.stringify(rows)}, expected ${JSON.stringify(expected)}`);
        });
    });

    await check('in Japanese: the hover on a keyword in the catalog\'s words', async () => {
        await page.locator('.editor-instance .view-lines').click();
        await goTo(page, 1, 2);
        await page.keyboard.press('Control+K');
        await page.keyboard.press('Control+I');
        const text = await until('the hover', async () => {
            const hover = page.locator('.monaco-hover:not(.hidden) .monaco-hover-content');
            return (await hover.count()) && (await hover.first().innerText());
        });
        if (!text.includes('*PPM') || !/[\u3040-\u30ff\u4e00-\u9fff]/.test(text)) throw new Error(`hover: ${JSON.stringify(text)}`);
        await page.keyboard.press('Escape');
    });

    await check('in Japanese: the extension\'s command as package.nls.ja.json names it', async () => {
        await runCommand(page, `qtrc: ${nlsJa['qtrc.restartServer.title']}`);
        await until('a second initialize in the Japanese window', () => count(newChannel(), "Received response 'initialize") === 2);
    });
    if (process.env.SCREENSHOT) {
        const picture = process.env.SCREENSHOT.replace(/(\.png)?$/, '-ja.png');
        await page.screenshot({ path: picture, animations: 'disabled' });
        console.log(`# screenshot: ${picture}`);
    }
}

// `qtrc lint`'s findings for FILE in the language env gives (the catalog's
// words, whatever the translation says now): [{ line, message, check }].
function lintMessages(file, env) {
    const clean = { ...process.env };
    for (const name of ['LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'LANG']) delete clean[name];
    const run = spawnSync(qtrc, ['lint', '--color', 'never', '--charset', 'utf-8', file], { env: { ...clean, ...env }, encoding: 'utf8' });
    const found = [];
    for (const line of run.stdout.split('\n')) {
        const m = /^.*?:(\d+):\d+: [^:]+: (.*) \[([a-z0-9-]+)\]$/.exec(line);
        if (m) found.push({ line: Number(m[1]), message: m[2], check: m[3] });
    }
    if (found.length === 0) throw new Error(`qtrc lint found nothing: ${run.stdout}${run.stderr}`);
    return found;
}

async function cleanUp() {
    if (browser) await browser.close().catch(() => undefined);
    browser = undefined;
    // code-server keeps its extension hosts (and the server they started)
    // for a reconnecting page: the whole group goes.
    if (server) {
        try { process.kill(-server.pid, 'SIGTERM'); } catch { /* gone */ }
        const groupGone = () => { try { process.kill(-server.pid, 0); return false; } catch { return true; } };
        await until('code-server and its processes ended', groupGone, 5000).catch(async () => {
            try { process.kill(-server.pid, 'SIGKILL'); } catch { /* gone */ }
            await until('code-server and its processes killed', groupGone, 5000).catch(() => undefined);
        });
    }
}

// Well inside ctest's limit, so the clean-up still runs.
const watchdog = setTimeout(async () => {
    console.error(`not done after ${seconds()} s`);
    await cleanUp();
    process.exit(1);
}, 120 * 1000);
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => cleanUp().then(() => process.exit(1)));

main().then(async () => {
    console.log(`all ${checks.length} checks passed in ${seconds()} s`);
    await cleanUp();
    clearTimeout(watchdog);
}, async (error) => {
    console.error(`not ok - ${error.message}`);
    try {
        const page = browser && browser.pages()[0];
        if (page) {
            await page.screenshot({ path: path.join(work, 'failure.png') });
            console.error(`# the page: ${path.join(work, 'failure.png')}`);
        }
        console.error(`# the qtrc lsp channel:\n${qtrcChannel().split('\n').slice(-40).join('\n')}`);
        if (server) console.error(`# code-server:\n${server.output().split('\n').slice(-20).join('\n')}`);
    } catch { /* the failure itself is what counts */ }
    await cleanUp();
    clearTimeout(watchdog);
    process.exit(1);
});
