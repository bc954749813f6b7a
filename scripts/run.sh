#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then starts the show with the
# generated data. Arguments go to the program: scripts/run.sh --help
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
exec "$root/build/kelvra" --data "$root/build/data" "$@"
