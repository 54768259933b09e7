#!/bin/sh
# Starts the program from the plain build.
set -eu
cd "$(dirname "$0")/.."
exec build/app/vantrel
