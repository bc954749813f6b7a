#!/usr/bin/env bash
# Every project include must name a folder at the same level or below the
# including file's own. Levels, top to bottom: front ends, tools, shell, the
# core (display and scene, side by side, over engine over raster), services.
set -euo pipefail
root="${1:?usage: includes_point_down_test.sh SOURCE_ROOT}"
cd "$root"

grep -rnE '^#include "[a-z]+/' --include='*.cpp' --include='*.h' \
  frontends tools shell display scene engine raster services |
awk -F: '
  function level(path) {
    split(path, part, "/")
    if (part[1] in rank) return rank[part[1]]
    return 0
  }
  BEGIN {
    rank["frontends"] = 7; rank["tools"] = 6; rank["shell"] = 5
    rank["display"] = 4; rank["scene"] = 4; rank["engine"] = 3
    rank["raster"] = 2; rank["services"] = 1
  }
  {
    target = $0
    sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
    from = $1; split(from, f, "/"); split(target, t, "/")
    up = level(target) > level(from)
    sideways = level(target) == level(from) && f[1] != t[1]
    if (up || sideways) {
      printf "%s:%s includes %s, which is not below it\n", $1, $2, target > "/dev/stderr"
      failures++
    }
  }
  END {
    if (failures) exit 1
    print "every include points down"
  }'
