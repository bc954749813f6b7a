#!/usr/bin/env bash
# Sets up and builds what the show needs (scripts/setup.sh --show: the
# program and its data, not the tests and tools), then starts the show with
# the generated data. Arguments go to the program: scripts/run.sh --help
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" --show
exec "$root/build/kelvra" --data "$root/build/data" "$@"
