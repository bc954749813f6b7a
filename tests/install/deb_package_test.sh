#!/usr/bin/env bash
# Builds the Debian package with cpack and looks into it: its name, that it
# holds the program, the tool, the data, the desktop entry, the manual pages
# and the icon, that its dependencies came from dpkg-shlibdeps, that its
# changelog names its version, and that lintian finds no error or warning and
# no program without the hardening flags.
# Usage: deb_package_test.sh BUILD_DIR CPACK
set -euo pipefail
build="$1" cpack="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (dpkg-dev; scripts/setup.sh installs it)"
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup.sh installs it)"

rm -rf "$build/package"
(cd "$build" && "$cpack" -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack"; }
arch="$(dpkg --print-architecture)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[^=]*=//p' "$build/CMakeCache.txt")"
deb="$build/package/kelvra_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$build/package")"

contents="$(dpkg-deb --contents "$deb" | awk '{print $NF}')"
for path in ./usr/bin/kelvra ./usr/bin/kelvra-archive ./usr/share/kelvra/Kelvra.dat ./usr/share/kelvra/Kelvra.xm \
            ./usr/share/applications/org.kelvra.Kelvra.desktop ./usr/share/metainfo/org.kelvra.Kelvra.metainfo.xml \
            ./usr/share/man/man6/kelvra.6.gz ./usr/share/man/man1/kelvra-archive.1.gz \
            ./usr/share/icons/hicolor/48x48/apps/org.kelvra.Kelvra.png \
            ./usr/share/icons/hicolor/256x256/apps/org.kelvra.Kelvra.png \
            ./usr/share/doc/kelvra/copyright ./usr/share/doc/kelvra/changelog.gz \
            ./usr/share/lintian/overrides/kelvra; do
  grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done

depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libsdl2-2.0-0 libopenmpt0 libjpeg62-turbo libpng16-16 libtinyobjloader2rc10 libtomlplusplus3; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = kelvra ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture"

# The newest changelog entry is this version's, by the package's maintainer.
changelog="$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/kelvra/changelog.gz | gunzip)"
[ "$(sed -n '1s/^kelvra (\([^)]*\)).*/\1/p' <<<"$changelog")" = "$version" ] \
  || fail "the newest entry of packaging/debian/changelog is not version $version: $(head -n 1 <<<"$changelog")"
grep -m 1 '^ -- ' <<<"$changelog" | grep -qF " -- $(dpkg-deb -f "$deb" Maintainer)  " \
  || fail "the changelog's maintainer is not the package's: $(grep -m 1 '^ -- ' <<<"$changelog")"

# Errors and warnings fail; the remaining informational tags are listed in
# the test's output. lintian's remark about running as root is left out.
lint_status=0
lint="$(lintian --fail-on error,warning --display-info "$deb" 2>&1)" || lint_status=$?
lint="$(grep -v '^running with root privileges' <<<"$lint" || true)"
((lint_status == 0)) || fail "lintian (exit $lint_status):"$'\n'"$lint"
# The programs are built with Debian's hardening flags (dpkg-buildflags):
# lintian only informs about a program without them, so that fails here.
if grep -q 'hardening-' <<<"$lint"; then
  fail "programs without Debian's hardening flags:"$'\n'"$(grep 'hardening-' <<<"$lint")"
fi
[ -z "$lint" ] || echo "lintian, information only:"$'\n'"$lint"

echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "Depends: $depends"
