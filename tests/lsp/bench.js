// A benchmark of qtrc lsp through the scripted client (not a test):
//   node tests/lsp/bench.js QTRC [ROUNDS]       (scripts/bench.sh --lsp)
// On a 10 000-line description: a one-character change until its
// diagnostics arrive; hover, definition and completion answers; the
// server's memory after opening and after every round of edits. Then on
// 10 000 statements with about 10 000 findings: a change until its
// diagnostics arrive beside `qtrc lint --format json` on the same bytes,
// round by round, and the ratio of the two.
'use strict';
const fs = require('node:fs');
const { spawn } = require('node:child_process');
const { connect } = require('./client');

process.env.QTRC = process.argv[2] || process.env.QTRC;
const rounds = Number(process.argv[3] || 200);

// Nine comment lines to each statement; the statements cycle through
// header statements, defaults and list entries, so lists fill and overflow.
function description() {
  const statements = ['*Version 2', '*PPM 16', '*Flags 0x0003', '*Resolution 1 "600 dpi" 600',
    '*InputSlot "Tray 1" 1', '*DefaultInputSlot "Tray 1" 1', '*FormPort "A4" 2100 2970 50 50 50 50',
    '*Application "Status monitor" 0x8000', '*FriendlyName "Office Printer"', '*DefaultResolution 1'];
  const lines = [];
  for (let i = 0; lines.length < 10000; ++i) {
    lines.push(statements[i % statements.length]);
    for (let k = 0; k < 9; ++k) lines.push(`; line ${lines.length + 1}: a remark about the printer model and its options`);
  }
  return `${lines.join('\n')}\n`;
}

// 10 000 statements, each but the first five given again (or past its
// list's end): a finding each, about 10 000 in all.
function manyFindings() {
  const statements = ['*Version 2', '*PPM 16', '*Flags 0x3', '*InputSlot "Tray" 1', '*FriendlyName "Office"'];
  const lines = [];
  for (let i = 0; i < 10000; ++i) lines.push(statements[i % statements.length]);
  return `${lines.join('\n')}\n`;
}

// qtrc lint --format json on the text (standard input), until its output
// is read and parsed, as the client parses the server's.
function lintJson(text) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const child = spawn(process.env.QTRC, ['lint', '--format', 'json', '-'], { stdio: ['pipe', 'pipe', 'ignore'] });
    const chunks = [];
    child.stdout.on('data', (d) => chunks.push(d));
    child.on('error', reject);
    child.on('close', () => {
      const findings = JSON.parse(Buffer.concat(chunks).toString('utf8')).diagnostics.length;
      resolve({ time: ms(start), findings });
    });
    child.stdin.end(text);
  });
}

async function findingsRun() {
  const client = await connect();
  const text = manyFindings();
  const { uri, diagnostics } = await client.open('findings.txt', text, 120000);
  const changes = [];
  const lints = [];
  let linted = 0;
  // The same bytes each time: the PPM value on line 2 goes 16 -> 17 -> 16,
  // and lint gets the text the change made.
  for (let round = 0; round < rounds; ++round) {
    const now = round % 2 ? text : text.replace('*PPM 16', '*PPM 17');
    const start = process.hrtime.bigint();
    await client.change(uri, round + 2, [{ range: { start: { line: 1, character: 6 }, end: { line: 1, character: 7 } },
      text: round % 2 ? '6' : '7' }]);
    changes.push(ms(start));
    const lint = await lintJson(now);
    lints.push(lint.time);
    linted = lint.findings;
  }
  const ratios = changes.map((c, i) => c / lints[i]).sort((a, b) => a - b);
  console.log(`description: 10 000 statements, ${text.length} bytes, ${diagnostics.length} findings (lint: ${linted})`);
  console.log(`one-character change -> diagnostics: ${summary(changes)}`);
  console.log(`qtrc lint --format json, same bytes: ${summary(lints)}`);
  console.log(`ratio change / lint, round by round: median ${ratios[Math.floor(ratios.length / 2)].toFixed(2)}`);
  await client.close();
}

const rss = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
const ms = (start) => Number(process.hrtime.bigint() - start) / 1e6;
function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(2)} ms, 95th percentile ${at(0.95).toFixed(2)} ms (${values.length} runs)`;
}

(async () => {
  const client = await connect();
  const text = description();
  const { uri, diagnostics } = await client.open('bench.txt', text, 120000);
  const afterOpen = rss(client.child.pid);
  // The PPM value on line 2 goes 16 -> 17 -> 16 ...: one character each time.
  const changes = [];
  for (let round = 0; round < rounds; ++round) {
    const start = process.hrtime.bigint();
    await client.change(uri, round + 2, [{ range: { start: { line: 1, character: 6 }, end: { line: 1, character: 7 } },
      text: round % 2 ? '6' : '7' }]);
    changes.push(ms(start));
  }
  const afterEdits = rss(client.child.pid);
  const latency = {};
  for (const [name, method, line, character] of [
    ['hover', 'textDocument/hover', 5000, 2], ['definition', 'textDocument/definition', 5005, 3],
    ['completion', 'textDocument/completion', 3000, 3]]) {
    latency[name] = [];
    for (let i = 0; i < rounds; ++i) {
      const start = process.hrtime.bigint();
      await client.request(method, client.at(uri, line, character));
      latency[name].push(ms(start));
    }
  }
  console.log(`description: 10 000 lines, ${text.length} bytes, ${diagnostics.length} findings`);
  console.log(`one-character change -> diagnostics: ${summary(changes)}`);
  for (const name of Object.keys(latency)) console.log(`${name}: ${summary(latency[name])}`);
  console.log(`server memory: ${afterOpen.toFixed(1)} MB after opening, ${afterEdits.toFixed(1)} MB after ${rounds} edits`);
  await client.close();
  await findingsRun();
})().catch((e) => { console.error(e); process.exit(1); });
