// Descriptions the page tests and the page benchmark make: the largest
// image the format allows (every list full, every text at its room).
"use strict";

// Lists and their most entries, as the format's item table has them.
const kLists = [
  ["MemorySize", 16, "numbers", 7],
  ["SupportFeature", 16, "text-hex"],
  ["Resolution", 16, "resolution"],
  ["InputSlot", 16, "text-dec"],
  ["InputDevice", 32, "text-hex"],
  ["OptionDevice", 32, "text-hex"],
  ["FormDevice", 32, "text-hex"],
  ["FormPort", 32, "form"],
  ["FormLand", 32, "form"],
  ["FormPortCompatible", 32, "form"],
  ["FormLandCompatible", 32, "form"],
  ["Application", 64, "text-hex"],
];

// A text of exactly n characters that names its statement.
function text(label, n) {
  let t = label + " ";
  while (t.length < n) t += "long text ";
  return t.slice(0, n);
}

function largest() {
  const out = ["; The largest image: every list full, every text as long as its room.",
    "*Version 3", "*PrivateID 0x7FFFFFFF", "*PPM 999", "*Flags 0xFFFFFFFF", "*PresetFlags 0xFFFF",
    "*DefaultLocalTime 1440", "*MaxForm 9999 9999", "*MinForm 1 1",
    `*FriendlyName "${text("Friendly", 127)}"`, `*PrinterName "${text("Printer", 127)}"`,
    "*DefaultMemorySize 1 2 3 4 5 6 7", `*DefaultInputSlot "${text("Default slot", 79)}" 1`,
    `*DefaultForm "${text("Default form", 79)}" 2100 2970 42 42 42 42`, "*DefaultResolution 1"];
  for (const [name, limit, shape] of kLists) {
    for (let i = 1; i <= limit; ++i) {
      const t = text(`${name} ${i}`, 79);
      if (shape === "numbers") out.push(`*${name} ${i} 2 3 4 5 6 7`);
      else if (shape === "text-hex") out.push(`*${name} "${t}" 0x${i.toString(16)}`);
      else if (shape === "text-dec") out.push(`*${name} "${t}" ${i}`);
      else if (shape === "resolution") out.push(`*${name} ${i} "${t}" ${i * 100}`);
      else out.push(`*${name} "${t}" ${1000 + i} ${2000 + i} 1 2 3 4`);
    }
  }
  return Buffer.from(out.join("\n") + "\n", "latin1");
}

module.exports = { largest };
