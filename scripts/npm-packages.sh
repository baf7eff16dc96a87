#!/usr/bin/env bash
# Installs the npm packages of each folder of the repo that pins them in a
# package-lock.json (the editor set-ups), exactly as pinned. Quick when a
# folder's node_modules already matches its lock file.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if ! command -v npm >/dev/null; then
    echo "npm-packages: npm is missing (scripts/install-deps.sh installs it)"
    exit 1
fi

while IFS= read -r lock; do
    folder=$(dirname "$lock")
    # code-server needs its install scripts (and Debian's build tools): a
    # step of its own, which also tells when it is installed.
    if [[ "$folder" == ./tests/editors/vscode-real ]]; then
        bash scripts/code-server-packages.sh "$folder"
        continue
    fi
    # npm ci leaves its own copy of the lock in node_modules; the same
    # contents mean nothing changed since.
    if [[ -f "$folder/node_modules/.package-lock.json" ]] &&
       node -e '
         const path = require("path");
         const [want, have] = process.argv.slice(1).map(f => require(path.resolve(f)).packages);
         // Optional packages for other platforms are never installed.
         const same = Object.entries(want).every(([k, p]) =>
             k === "" || (have[k] ? have[k].version === p.version : p.optional === true));
         process.exit(same ? 0 : 1);' "$lock" "$folder/node_modules/.package-lock.json"; then
        continue
    fi
    echo "installing the npm packages of $folder"
    # No install scripts: nothing here needs one (the packager's signing
    # helper is not used to package).
    (cd "$folder" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
done < <(find . -name package-lock.json -not -path '*/node_modules/*' -not -path './build/*' | sort)
