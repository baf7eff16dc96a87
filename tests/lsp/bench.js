// A benchmark of qtrc lsp through the scripted client (not a test):
//   node tests/lsp/bench.js QTRC [ROUNDS]
// On a 10 000-line description: a one-character change until its
// diagnostics arrive; hover, definition and completion answers; the
// server's memory after opening and after every round of edits.
'use strict';
const fs = require('node:fs');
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
})().catch((e) => { console.error(e); process.exit(1); });
