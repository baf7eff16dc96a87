// qtrc dump --format html's page in a real browser: Debian's Chromium,
// headless, driven by playwright-core. The page is worked as a user
// would: hover a byte, click a line, walk the panes with the keyboard;
// texts made of markup and script must render as text; axe-core must
// find nothing in the light and the dark scheme.
//
// Usage: node page_test.js QTRC WORK [--screenshots FOLDER]
//   QTRC   this build's qtrc
//   WORK   a folder for the pages; emptied first
//   --screenshots FOLDER  also saves the pictures docs/ shows
// Exit status 77 (a skip) where Chromium or the npm packages are missing.
"use strict";
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const assert = require("node:assert/strict");

const args = process.argv.slice(2);
const shotsAt = args.indexOf("--screenshots");
const shots = shotsAt >= 0 ? path.resolve(args.splice(shotsAt, 2)[1]) : null;
const [qtrc, work] = args.map((p) => path.resolve(p));
if (!work) {
  console.error("usage: node page_test.js QTRC WORK [--screenshots FOLDER]");
  process.exit(2);
}
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
if (!fs.existsSync(CHROMIUM)) {
  console.log(`NOTE: page tests skipped: no Chromium at ${CHROMIUM} (scripts/install-deps.sh installs it)`);
  process.exit(77);
}
for (const pkg of ["playwright-core", "axe-core"]) {
  if (!fs.existsSync(path.join(__dirname, "node_modules", pkg))) {
    console.log(`NOTE: page tests skipped: npm package ${pkg} is missing (scripts/npm-packages.sh installs it)`);
    process.exit(77);
  }
}
const { chromium } = require("playwright-core");
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const { largest } = require("./descriptions.js");
const { launchArgs } = require("./chromium_args.js");

const examples = path.join(__dirname, "..", "..", "examples");
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

function qtrcRun(...a) {
  const source = a[a.length - 1];
  a[a.length - 1] = path.basename(source);
  const r = spawnSync(qtrc, a, { maxBuffer: 1 << 28, cwd: path.dirname(source) });
  return { code: r.status, out: r.stdout, err: r.stderr.toString() };
}
// The page of a file and the document `dump --format json --hex` gives
// it. qtrc runs in the file's folder and is given its name only, so the
// pages (and the pictures of them) name no folder of this machine.
function makePage(name, source) {
  const html = path.join(work, name + ".html");
  const page = qtrcRun("dump", "--format", "html", "--no-cache", source);
  assert.ok(page.code === 0 || page.code === 1, `dump --format html ${source}: ${page.code} ${page.err}`);
  fs.writeFileSync(html, page.out);
  const json = qtrcRun("dump", "--format", "json", "--hex", "--no-cache", source);
  return { html, json: JSON.parse(json.out.toString()) };
}

fs.writeFileSync(path.join(work, "largest.txt"), largest());
// An unsound image: the office printer's, with its first resolution's
// text offset pointing past the end.
const office = makePage("office", path.join(examples, "office-printer.txt"));
const image = Buffer.alloc(office.json.length);
for (const row of office.json.bytes) Buffer.from(row.bytes, "hex").copy(image, row.offset);
const resolution = office.json.items.find((i) => i.name === "Resolution");
const textOffsetAt = resolution.offset + 4;  // Value1, then TextOffset
assert.equal(image.readUInt32LE(textOffsetAt), resolution.entries[0].textOffset);
image.writeUInt32LE(image.length + 40, textOffsetAt);
fs.writeFileSync(path.join(work, "unsound.QTC"), image);

const pages = {
  office,
  japanese: makePage("japanese", path.join(__dirname, "japanese.txt")),
  escaping: makePage("escaping", path.join(__dirname, "escaping.txt")),
  largest: makePage("largest", path.join(work, "largest.txt")),
  unsound: makePage("unsound", path.join(work, "unsound.QTC")),
};

let failures = 0;
async function check(name, body) {
  const t0 = Date.now();
  try {
    await body();
    console.log(`ok: ${name} (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  } catch (e) {
    ++failures;
    console.log(`FAILED: ${name}\n  ${String(e.stack || e).split("\n").join("\n  ")}`);
  }
}

async function open(browser, which, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 900 }, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  // No request may leave the page: everything is inline.
  const requests = [];
  page.on("request", (r) => { if (!r.url().startsWith("file:")) requests.push(r.url()); });
  await page.goto("file://" + pages[which].html);
  await page.waitForSelector("html[data-ready]", { timeout: 20000 });
  return { page, context, errors, requests };
}

// The offsets of the bytes that carry a class.
const offsetsWith = (page, cls) =>
  page.$$eval(`#hex .b.${cls}`, (cells) => cells.map((c) => Number(c.dataset.b)));
const range = (begin, end) => Array.from({ length: end - begin }, (_, i) => begin + i);

async function axeViolations(page) {
  await page.addScriptTag({ content: axeSource });
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).slice(0, 3).join("; ")})`);
}

(async () => {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: launchArgs });
  try {
    await check("each page's model is dump --format json --hex's document, and the page loads by itself", async () => {
      for (const [name, p] of Object.entries(pages)) {
        const { page, context, errors, requests } = await open(browser, name);
        const model = await page.evaluate(() => JSON.parse(document.getElementById("model").textContent));
        assert.deepEqual(model.dump, p.json, `${name}: the embedded model differs from dump --format json`);
        assert.deepEqual(errors, [], `${name}: script errors`);
        assert.deepEqual(requests, [], `${name}: requests`);
        const cells = await page.$$eval("#hex .b", (c) => c.length);
        assert.equal(cells, p.json.length, `${name}: a cell for every byte`);
        await context.close();
      }
    });

    await check("hovering a byte names its field and highlights the line that set it", async () => {
      const { page, context } = await open(browser, "office");
      const model = await page.evaluate(() => JSON.parse(document.getElementById("model").textContent));
      const ppm = model.page.spans.find((s) => s.name === "PPM");
      await page.hover(`#hex [data-b="${ppm.begin + 2}"]`);
      assert.deepEqual(await page.$$eval("#lines li.hl", (l) => l.map((e) => e.dataset.line)), [String(ppm.line)]);
      assert.equal(await page.textContent(`#lines li[data-line="${ppm.line}"] .t`), "*PPM 16");
      const info = await page.textContent("#info");
      assert.match(info, /^PPM {2}at 16 \(0x0010\), 4 bytes\nvalue: 16\nline: 6/);
      assert.deepEqual(await offsetsWith(page, "hov"), range(ppm.begin, ppm.end));
      // An offset: no line, and the page says why.
      const offset = model.page.spans.find((s) => s.name === "FriendlyNameOffset");
      await page.hover(`#hex [data-b="${offset.begin}"]`);
      assert.deepEqual(await page.$$eval("#lines li.hl", (l) => l.length), 0);
      assert.match(await page.textContent("#info"), /line: none \(an offset: the compiler places it, no line\)/);
      assert.ok(await page.$eval(`#hex [data-b="${offset.begin}"]`, (c) => c.classList.contains("noline")));
      await context.close();
    });

    await check("clicking a line selects the bytes it made; clicking a byte selects its field", async () => {
      const { page, context } = await open(browser, "office");
      const model = await page.evaluate(() => JSON.parse(document.getElementById("model").textContent));
      // Line 8: *Resolution 1 "600 dpi" 600: its values and its text.
      await page.click('#lines li[data-line="8"]');
      const want = model.page.spans.filter((s) => s.line === 8).flatMap((s) => range(s.begin, s.end));
      assert.ok(want.length > 8);
      assert.deepEqual(await offsetsWith(page, "sel"), want);
      const text = model.page.spans.find((s) => s.name === "Resolution[0].Name");
      assert.equal(text.value, '"600 dpi"');
      assert.ok(want.includes(text.begin) && want.includes(text.end - 1));
      // A byte of the friendly name: the whole text, and its line.
      const name = model.page.spans.find((s) => s.name === "FriendlyName");
      await page.click(`#hex [data-b="${name.begin + 3}"]`);
      assert.deepEqual(await offsetsWith(page, "sel"), range(name.begin, name.end));
      assert.deepEqual(await page.$$eval("#lines li.sel", (l) => l.map((e) => e.dataset.line)), ["4"]);
      // A row of the field table selects the same.
      await page.click(`#fields tr[data-s="${model.page.spans.indexOf(text)}"]`);
      assert.deepEqual(await offsetsWith(page, "sel"), range(text.begin, text.end));
      await context.close();
    });

    await check("page.html#line-N opens with line N's bytes selected", async () => {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto("file://" + pages.office.html + "#line-9");
      await page.waitForSelector("html[data-ready]");
      const model = await page.evaluate(() => JSON.parse(document.getElementById("model").textContent));
      const want = model.page.spans.filter((s) => s.line === 9).flatMap((s) => range(s.begin, s.end));
      assert.ok(want.length > 0);
      assert.deepEqual(await offsetsWith(page, "sel"), want);
      assert.deepEqual(await page.$$eval("#lines li.sel", (l) => l.map((e) => e.dataset.line)), ["9"]);
      await context.close();
    });

    await check("the keyboard walks lines and fields, and focus shows", async () => {
      const { page, context } = await open(browser, "office");
      const model = await page.evaluate(() => JSON.parse(document.getElementById("model").textContent));
      const active = () => page.evaluate(() => document.activeElement.id);
      await page.keyboard.press("Tab");
      assert.equal(await active(), "lines");
      const outline = await page.$eval("#lines", (e) => getComputedStyle(e).outlineStyle);
      assert.notEqual(outline, "none", "the focused pane shows its focus");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      assert.deepEqual(await page.$$eval("#lines li.cur", (l) => l.map((e) => e.dataset.line)), ["4"]);
      await page.keyboard.press("Enter");
      const name = model.page.spans.find((s) => s.name === "FriendlyName");
      assert.deepEqual(await offsetsWith(page, "sel"), range(name.begin, name.end));
      await page.keyboard.press("Tab");
      assert.equal(await active(), "hex");
      // Enter in the lines put the current field on the line's first.
      assert.deepEqual(await offsetsWith(page, "cur"), range(name.begin, name.end));
      await page.keyboard.press("Home");
      await page.keyboard.press("ArrowRight");
      const second = model.page.spans[1];
      assert.deepEqual(await offsetsWith(page, "cur"), range(second.begin, second.end));
      assert.match(await page.textContent("#info"), new RegExp("^" + second.name + " "));
      await page.keyboard.press("ArrowDown");  // 16 bytes on: FriendlyNameOffset's row below
      const below = model.page.spans.find((s) => s.begin <= second.begin + 16 && second.begin + 16 < s.end);
      assert.deepEqual(await offsetsWith(page, "cur"), range(below.begin, below.end));
      await page.keyboard.press("Enter");
      assert.deepEqual(await offsetsWith(page, "sel"), range(below.begin, below.end));
      const cur = await page.$eval("#hex .b.cur", (c) => getComputedStyle(c).outlineStyle);
      assert.notEqual(cur, "none", "the current field shows");
      await page.keyboard.press("Tab");
      assert.equal(await active(), "fields");
      await context.close();
    });

    await check("texts of markup, script, references and control bytes render as text", async () => {
      const { page, context, errors } = await open(browser, "escaping");
      assert.deepEqual(errors, []);
      assert.equal(await page.evaluate(() => window.injected), undefined, "no injected script ran");
      assert.equal(await page.$$eval("img, b, body script:not(#model) ~ script", (e) => e.length), 0, "no element injected");
      assert.equal(await page.$$eval("script", (e) => e.length), 2);
      const values = await page.$$eval("#fields tbody tr td:nth-child(4)", (c) => c.map((e) => e.textContent));
      for (const want of [
        '"</script><script>window.injected=1</script>"',
        '"<img src=x onerror=window.injected=2>"',
        "\"A &amp; B & <b>bold</b> ]]> 'q'\"",
        '"ctl \\x01\\x1B[31m\\x7F end"',
        '"表示ソポ \\\\ |"',
        '"<!-- <![CDATA["',
        '"\\\\u003c/script> &lt;"',
      ]) {
        assert.ok(values.includes(want), `shown as text: ${want} (the page shows ${JSON.stringify(values)})`);
      }
      const lines = await page.$$eval("#lines li .t", (l) => l.map((e) => e.textContent));
      assert.equal(lines[3], '*FriendlyName "</script><script>window.injected=1</script>"');
      assert.equal(lines[7], '*InputSlot "表示ソポ \\ |" 3');
      assert.equal(await page.title(), "qtrc dump: escaping.txt");
      await context.close();
    });

    await check("an unsound image is drawn with its problems where they are", async () => {
      const { page, context } = await open(browser, "unsound");
      const model = await page.evaluate(() => JSON.parse(document.getElementById("model").textContent));
      assert.ok(model.page.problems.length > 0);
      const marked = await offsetsWith(page, "problem");
      for (const p of model.page.problems) if (p.offset < model.dump.length) assert.ok(marked.includes(p.offset), `problem at ${p.offset} marked`);
      assert.ok(model.page.problems.some((p) => p.offset === textOffsetAt || p.where.startsWith("Resolution")));
      const listed = await page.$$eval("#problems li", (l) => l.map((e) => e.textContent));
      assert.equal(listed.length, model.page.problems.length);
      assert.equal(await page.$$eval("#lines li[data-line]", (l) => l.length), 0, "an image has no lines");
      assert.deepEqual(await offsetsWith(page, "noline"), [], "no byte hatched as set by no line: none are known");
      await page.hover(`#hex [data-b="${textOffsetAt}"]`);
      assert.match(await page.textContent("#info"), /TextOffset.*\n.*\nline: none \(an offset outside the image: there is no text\)/);
      await context.close();
    });

    await check("the largest image answers a hover at its far end", async () => {
      const { page, context } = await open(browser, "largest");
      const last = pages.largest.json.length - 1;
      await page.hover(`#hex [data-b="${last - 100}"]`);
      const hl = await page.$$eval("#lines li.hl", (l) => l.map((e) => Number(e.dataset.line)));
      assert.equal(hl.length, 1);
      assert.match(await page.textContent(`#lines li[data-line="${hl[0]}"] .t`), /^\*Application "Application \d+ long text/);
      await context.close();
    });

    for (const scheme of ["light", "dark"]) {
      await check(`axe-core finds no violation (${scheme})`, async () => {
        for (const which of ["office", "japanese", "escaping", "unsound"]) {
          const { page, context } = await open(browser, which, { colorScheme: scheme });
          // With a field hovered and a line selected, as a user sees it.
          if (await page.$('#lines li[data-line="3"]')) await page.click('#lines li[data-line="3"]');
          await page.hover('#hex [data-b="5"]');
          assert.deepEqual(await axeViolations(page), [], `${which}, ${scheme}`);
          await context.close();
        }
      });
    }

    await check("with forced colours the selection and the current field still show", async () => {
      const { page, context } = await open(browser, "office", { forcedColors: "active" });
      await page.click('#lines li[data-line="4"]');
      const look = (sel) => page.$eval(sel, (c) => { const s = getComputedStyle(c); return [s.backgroundColor, s.color, s.outlineStyle].join(" "); });
      const selected = await look("#hex .b.sel"), plain = await look('#hex [data-b="0"]');
      assert.notEqual(selected, plain, "a selected byte looks unlike the others");
      await page.keyboard.press("Tab");
      await page.keyboard.press("Tab");
      assert.notEqual(await page.$eval("#hex .b.cur", (c) => getComputedStyle(c).outlineStyle), "none");
      assert.deepEqual(await axeViolations(page), []);
      await context.close();
    });

    if (shots) {
      fs.mkdirSync(shots, { recursive: true });
      for (const [which, file, line] of [["office", "dump-page.png", 8], ["japanese", "dump-page-japanese.png", 6]]) {
        const { page, context } = await open(browser, which, { viewport: { width: 1000, height: 860 } });
        await page.click(`#lines li[data-line="${line}"]`);
        await page.evaluate(() => window.scrollTo(0, 0));
        const model = await page.evaluate(() => JSON.parse(document.getElementById("model").textContent));
        const s = model.page.spans.find((x) => x.line === line && x.kind === "text");
        await page.hover(`#hex [data-b="${s.begin + 1}"]`);
        await page.screenshot({ path: path.join(shots, file) });
        await context.close();
      }
    }
  } finally {
    await browser.close();
  }
  if (failures) {
    console.log(`${failures} page check(s) failed; the pages are in ${work}`);
    process.exit(1);
  }
})().catch((e) => {
  console.log(`FAILED: ${e.stack || e}`);
  process.exit(1);
});
