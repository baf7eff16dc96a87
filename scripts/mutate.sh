#!/usr/bin/env bash
# Our own mutation check, written in scripts/mutate.py: what it does and
# how a table is written, `bash scripts/mutate.sh -h`.
exec python3 "$(dirname "${BASH_SOURCE[0]}")/mutate.py" "$@"
