// The page's size and how soon it shows and answers, in headless
// Chromium: for examples/office-printer.txt and for the largest image the
// format allows. Figures for docs/performance.md; no target is judged.
//
// Usage: node page_bench.js QTRC WORK   (scripts/bench.sh --page runs it)
"use strict";
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { chromium } = require("playwright-core");
const { largest } = require("./descriptions.js");
const { launchArgs } = require("./chromium_args.js");

const [qtrc, work] = process.argv.slice(2).map((p) => path.resolve(p));
fs.mkdirSync(work, { recursive: true });
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
const runs = 5;

function page(name, source) {
  const started = process.hrtime.bigint();
  const r = spawnSync(qtrc, ["dump", "--format", "html", "--no-cache", source], { maxBuffer: 1 << 28 });
  const writeMs = Number(process.hrtime.bigint() - started) / 1e6;
  if (r.status !== 0) throw new Error(`${source}: ${r.stderr}`);
  const file = path.join(work, name + ".html");
  fs.writeFileSync(file, r.stdout);
  return { file, bytes: r.stdout.length, writeMs };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  fs.writeFileSync(path.join(work, "largest.txt"), largest());
  const cases = [
    ["office-printer.txt", page("office", path.join(__dirname, "..", "..", "examples", "office-printer.txt"))],
    ["largest image", page("largest", path.join(work, "largest.txt"))],
  ];
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: launchArgs });
  console.log("page                  bytes    image  qtrc ms  panes drawn ms  first paint ms  all drawn ms  hover ms (median / worst of 50)");
  for (const [name, p] of cases) {
    const paints = [], panes = [], drawn = [];
    let hover = [], length = 0;
    for (let i = 0; i < runs; ++i) {
      const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
      const tab = await context.newPage();
      await tab.goto("file://" + p.file);
      await tab.waitForSelector("html[data-ready]");
      const t = await tab.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(() => done({
        paint: (performance.getEntriesByName("first-contentful-paint")[0] || {}).startTime,
        panes: performance.getEntriesByName("qtrc-panes")[0].startTime,
        drawn: performance.getEntriesByName("qtrc-drawn")[0].startTime,
        length: document.querySelectorAll("#hex .b").length,
      }), 0))));
      paints.push(t.paint);
      panes.push(t.panes);
      drawn.push(t.drawn);
      length = t.length;
      if (i === 0) {
        // A hover anywhere in the image: the event, the highlight and the
        // next frame.
        hover = await tab.evaluate(async () => {
          const cells = document.querySelectorAll("#hex .b"), out = [];
          for (let k = 0; k < 50; ++k) {
            const cell = cells[Math.floor((cells.length - 1) * k / 49)];
            const t0 = performance.now();
            cell.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
            await new Promise((r) => requestAnimationFrame(() => r()));
            out.push(performance.now() - t0);
          }
          return out;
        });
      }
      await context.close();
    }
    console.log(`${name.padEnd(18)} ${String(p.bytes).padStart(9)} ${String(length).padStart(8)} ${p.writeMs.toFixed(0).padStart(8)} ` +
      `${median(panes).toFixed(0).padStart(15)} ${median(paints).toFixed(0).padStart(15)} ${median(drawn).toFixed(0).padStart(13)}  ` +
      `${median(hover).toFixed(1)} / ${Math.max(...hover).toFixed(1)}`);
  }
  await browser.close();
})().catch((e) => { console.error(e); process.exit(1); });
