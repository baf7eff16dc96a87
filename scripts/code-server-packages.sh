#!/usr/bin/env bash
# Installs the npm packages that run the VS Code extension in a real VS Code
# (code-server, and playwright-core to drive Debian's Chromium), exactly as
# FOLDER's lock file pins them. Unlike the other npm folders this one needs
# install scripts: code-server installs VS Code's own packages and compiles
# their native modules (about two minutes). Quick when nothing changed since
# the last install. Offline apart from the npm registry.
# Usage: code-server-packages.sh FOLDER
set -euo pipefail
folder="$1"
stamp="$folder/node_modules/.installed-from"

# The lock and the manifest as they were at the last complete install.
fingerprint() { cat "$folder/package.json" "$folder/package-lock.json" | sha256sum | cut -d' ' -f1; }
if [[ -f "$stamp" && "$(cat "$stamp")" == "$(fingerprint)" ]]; then
    exit 0
fi
echo "installing the npm packages of $folder (code-server builds its native modules: about two minutes)"

for program in rg g++ make python3; do
    command -v "$program" >/dev/null ||
        { echo "code-server-packages: $program is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# VS Code's ripgrep package downloads its program at install time; it takes
# an archive from its cache folder (under TMPDIR) instead, so Debian's rg
# goes there under the name it asks for.
case "$(node -p process.arch)" in
    x64) rg_target=x86_64-unknown-linux-musl ;;
    arm64) rg_target=aarch64-unknown-linux-musl ;;
    *) echo "code-server-packages: no ripgrep target known for $(node -p process.arch)"; exit 1 ;;
esac
# The versions are those code-server 4.100.3's VS Code pins.
mkdir -p "$tmp/vscode-ripgrep-cache-1.15.11" "$tmp/rg"
cp "$(command -v rg)" "$tmp/rg/rg"
tar -czf "$tmp/vscode-ripgrep-cache-1.15.11/ripgrep-v13.0.0-10-$rg_target.tar.gz" -C "$tmp/rg" rg

# As root, code-server's install script stops unless unsafe-perm is set;
# node-pty's build runs node-gyp through npx, which must not ask. npm 11
# runs no install script of a dependency unless told to, and the installs
# code-server runs for VS Code have no list of their own: every script is
# allowed in this one install, whose packages the lock file and
# code-server's shrinkwrap files pin. node-gyp builds against the installed
# Node's headers (it would download them otherwise), each module with as
# many compiles at once as the machine has cores.
nodedir=()
[[ -n "${npm_config_nodedir:-}" || ! -f /usr/include/node/common.gypi ]] || nodedir=(npm_config_nodedir=/usr)
log="$tmp/npm.log"
rm -f "$stamp"
if ! (cd "$folder" && env TMPDIR="$tmp" npm_config_unsafe_perm=true npm_config_yes=true \
          npm_config_dangerously_allow_all_scripts=true JOBS=max "${nodedir[@]}" \
          npm ci --foreground-scripts --no-audit --no-fund) >"$log" 2>&1; then
    tail -40 "$log"
    echo "code-server-packages: npm ci failed in $folder"
    exit 1
fi
fingerprint >"$stamp"
