#!/bin/sh
# Builds the web page and runs its browser tests in headless Chromium.
# Usage: test-page.sh [BUILD]   (default: build/page; the page is built in
# BUILD/ui, screenshots of every view land in BUILD/page-screenshots)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/page}
mkdir -p "$out"
out=$(cd "$out" && pwd)
"$root/scripts/build-ui.sh" "$out/ui"
cd "$root/app/ui"
VANTREL_PAGE_DIR="$out/ui/build" VANTREL_SCREENS="$out/page-screenshots" \
  exec node_modules/.bin/vitest run --config e2e/vitest.config.ts
