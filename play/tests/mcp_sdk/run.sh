#!/usr/bin/env bash
# The MCP SDK tests under ctest.
#   run.sh install <work dir>            npm ci of the pinned SDK into <work dir>
#   run.sh <test> <work dir> <program>   node <test>.mjs from <work dir>
# Without node the tests are skipped (exit 77) with a message saying so.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
step=$1
work=$2
if ! command -v node >/dev/null 2>&1; then
  echo "skipped: node is not installed, so the MCP SDK test cannot run (scripts/bootstrap installs nodejs and npm)"
  exit 77
fi
if [ "$step" = install ]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "npm is not installed; scripts/bootstrap installs it" >&2
    exit 1
  fi
  mkdir -p "$work"
  # npm ci again only when the pinned versions changed.
  if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$work/"
    (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
  fi
  exit 0
fi
program=$3
cp "$here/common.mjs" "$here/$step.mjs" "$work/"
cd "$work"
exec node "$step.mjs" "$program"
