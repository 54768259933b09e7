#!/bin/sh
# Installs the web page's packages from the lock file, only when
# node_modules is missing or older than package-lock.json.
set -eu
cd "$(dirname "$0")/../app/ui"
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  npm ci --no-audit --no-fund
fi
