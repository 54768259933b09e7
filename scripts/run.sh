#!/bin/sh
# Starts the program from the plain build.
set -eu
cd "$(dirname "$0")/.."
if [ -x build/app/vantrel ]; then
  exec build/app/vantrel
fi
echo "Vantrel has no window yet: the engine is built and tested with 'make test'."
