#!/bin/sh
# Starts the program from the plain build. A start without a display names
# the command to run it under Xvfb; from here, that is `make run`.
set -eu
cd "$(dirname "$0")/.."
VANTREL_START_COMMAND="make run"
export VANTREL_START_COMMAND
exec build/app/vantrel
