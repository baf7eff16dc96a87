// How the page tests and the page benchmark start Debian's Chromium: headless,
// and with nothing of its own reaching for the network.
"use strict";
module.exports = {
  launchArgs: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync"],
};
