#!/usr/bin/env bash
# The scripted-client tests of qtrc lsp: run.sh QTRC [RUNNER...]
# Installs the pinned npm packages (npm ci) when they are missing or
# older than the lock file, then runs every *.test.js against QTRC,
# started through RUNNER when one is given (Wine for qtrc.exe).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
export QTRC=$1
shift
export QTRC_RUNNER="$*"
# The cases read the server's English words, whatever language the
# machine (or Wine's LC_ALL=ja_JP.UTF-8) has; language.test.js gives each
# of its servers a language of its own.
export LANGUAGE=en
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund --loglevel=error
fi
# --test-force-exit: a failed test may leave its server running; the
# server ends when its input closes.
exec node --test --test-force-exit --test-concurrency=1 ${LSP_TESTS:-*.test.js}
