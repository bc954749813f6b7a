#!/usr/bin/env bash
# The installed desktop entry, AppStream metadata and manual pages, checked
# with Debian's own tools (desktop-file-utils, appstream, man-db).
# Usage: validate_desktop_files_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d /tmp/kelvra-validate-XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

cmake --install "$build" --prefix "$work/prefix" >/dev/null
share="$work/prefix/share"
id=org.kelvra.Kelvra

desktop-file-validate "$share/applications/$id.desktop" || fail "desktop entry"
grep -qx "Icon=$id" "$share/applications/$id.desktop" || fail "the desktop entry names another icon"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "AppStream metadata"
for size in 16 22 24 32 48 64 128 256; do
  icon="$share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || fail "no $size x $size icon"
  # PNG header: width and height at bytes 16..23, bit depth 8 and colour type 6 (with alpha) after them.
  [ "$(od -An -tu4 --endian=big -j16 -N8 "$icon" | xargs) $(od -An -tu1 -j24 -N2 "$icon" | xargs)" = "$size $size 8 6" ] \
    || fail "$icon is not a $size x $size PNG with alpha"
done

for page in man6/kelvra.6.gz man1/kelvra-archive.1.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$share/man/$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$page: $warnings"
  MANWIDTH=80 man -l "$share/man/$page" 2>/dev/null | grep -q "^EXIT STATUS" || fail "$page does not render"
done
echo "desktop entry, metadata, icons and manual pages: valid"
