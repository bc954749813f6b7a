#!/usr/bin/env bash
# The web capture against the native one: the whole show at 320x200 and
# 20 fps, and a part at 640x480 from a start position, made by both builds;
# their timelines (with every frame's hash), their sound and the frames kept
# as PNG must be the same bytes. Needs build/ (scripts/setup.sh) and
# build-web/ (scripts/web.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/web-env.sh"
source "$(dirname "${BASH_SOURCE[0]}")/capture-compare.sh"
capture_check web-check web node "$root/build-web/kelvra-capture.mjs"

compare_standard_captures
exit "$failed"
