#!/bin/sh
# Builds the web page from a copy of app/ui in WORK (the output lands in
# WORK/build), so that build folders never share SvelteKit's generated files.
# Usage: build-ui.sh WORK
set -eu
ui=$(cd "$(dirname "$0")/../app/ui" && pwd)
work=$1
if [ ! -x "$ui/node_modules/.bin/vite" ]; then
  echo "app/ui/node_modules is missing: run scripts/install-deps.sh first." >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"
cp -R "$ui/src" "$ui/package.json" "$ui/svelte.config.js" "$ui/vite.config.ts" \
  "$ui/tsconfig.json" "$work/"
if [ -d "$ui/static" ]; then cp -R "$ui/static" "$work/"; fi
ln -s "$ui/node_modules" "$work/node_modules"
cd "$work"
node_modules/.bin/svelte-kit sync
exec node_modules/.bin/vite build --logLevel warn
