#!/usr/bin/env bash
# Packages the VS Code extension as a .vsix, offline, and checks what a
# user installs: the manifest, grammar and client with the client's npm
# packages, and nothing of the tests. The packaged client must load from
# the package alone (VS Code itself stands in as an empty module).
# Usage: vscode_package_test.sh WORK_FOLDER
set -euo pipefail
extension="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../editors/vscode" && pwd)"
work="$1"
[[ -d "$extension/node_modules/@vscode/vsce" ]] ||
    { echo "the extension's npm packages are missing: run scripts/npm-packages.sh"; exit 1; }

rm -rf "$work" && mkdir -p "$work/unpacked"
(cd "$extension" && npx --no-install vsce package --skip-license --allow-missing-repository \
     --out "$work/qtrc-descriptions.vsix") >"$work/vsce.log" 2>&1 ||
    { cat "$work/vsce.log"; echo "vsce package failed"; exit 1; }
(cd "$work/unpacked" && unzip -q ../qtrc-descriptions.vsix)

fail=0
for f in extension.vsixmanifest extension/package.json extension/extension.js \
         extension/package.nls.json extension/package.nls.ja.json extension/l10n/bundle.l10n.ja.json \
         extension/language-configuration.json extension/syntaxes/qtr-description.tmLanguage.json \
         extension/node_modules/vscode-languageclient/package.json; do
    [[ -f "$work/unpacked/$f" ]] || { echo "missing from the package: $f"; fail=1; }
done
unwanted=$(cd "$work/unpacked" && find extension -path '*/node_modules' -prune -o \
           \( -name 'test' -o -name package-lock.json -o -name .npmrc \) -print)
[[ -z "$unwanted" ]] || { echo "in the package but not for users: $unwanted"; fail=1; }
for dev in @vscode/vsce vscode-tmgrammar-test; do
    [[ ! -e "$work/unpacked/extension/node_modules/$dev" ]] || { echo "a development package is packaged: $dev"; fail=1; }
done

# The client's modules resolve inside the package, outside the source tree.
node -e '
  const Module = require("module");
  const resolve = Module._resolveFilename;
  Module._resolveFilename = function (request, ...rest) {
      return request === "vscode" ? "vscode" : resolve.call(this, request, ...rest);
  };
  // Any member of the API is a class, enough for the client library to load.
  const api = new Proxy({}, { get: (t, k) => (t[k] ??= class {}) });
  require.cache.vscode = { id: "vscode", filename: "vscode", loaded: true, exports: api };
  const main = require(process.argv[1] + "/extension/package.json").main;
  const ext = require(require("path").join(process.argv[1], "extension", main));
  if (typeof ext.activate !== "function" || typeof ext.deactivate !== "function")
      throw new Error("the client exports no activate/deactivate");
' "$work/unpacked" || { echo "the packaged client does not load"; fail=1; }

((fail == 0)) && echo "packaged: $(du -k "$work/qtrc-descriptions.vsix" | cut -f1) KB, $(unzip -l "$work/qtrc-descriptions.vsix" | tail -1 | awk '{print $2}') files"
exit $fail
