#!/usr/bin/env bash
# Builds the web show's libraries with emscripten from Debian's own source
# packages, the same versions the native show links against, into a prefix
# in the cache (scripts/web-env.sh says where). A prefix that is complete is
# left alone, so only the first run pays for the builds.
#
# The sources come through apt-get source (scripts/debian-sources.sh).
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# --fetch: only fetch the sources (scripts/prefetch.sh, while other work runs).
fetch_only=0
case "${1:-}" in
  --fetch) fetch_only=1 ;;
  "") ;;
  *) echo "usage: scripts/web-deps.sh [--fetch]" >&2; exit 64 ;;
esac
source "$root/scripts/web-env.sh"
source "$root/scripts/debian-sources.sh"
debian_sources_tool=web-deps

# Source package and binary package whose installed version is wanted.
# libopenmpt and libjpeg-turbo must match the native libraries exactly: the
# web show has to render the same samples and decode the same pixels.
declare -A binary_of=([zlib]=zlib1g-dev [libpng1.6]=libpng-dev [libjpeg-turbo]=libjpeg62-turbo-dev
                      [libopenmpt]=libopenmpt-dev)
exact=(libjpeg-turbo libopenmpt)
jobs="$(nproc)"

build_zlib() {
  local src="$1" build="$KELVRA_WEB_CACHE/build/zlib"
  rm -rf "$build" && cp -a "$src" "$build"
  (cd "$build" && emconfigure ./configure --static --prefix="$KELVRA_WEB_PREFIX" && emmake make -j"$jobs" install)
}

build_libpng1_6() {
  local src="$1" build="$KELVRA_WEB_CACHE/build/libpng"
  rm -rf "$build"
  emcmake cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$KELVRA_WEB_PREFIX" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_INCLUDE_DIR="$KELVRA_WEB_PREFIX/include" -DZLIB_LIBRARY="$KELVRA_WEB_PREFIX/lib/libz.a"
  cmake --build "$build" --target png_static
  cmake --install "$build"
  # Only the static library is made: whoever links it links zlib too.
  sed -i 's/^Libs: .*-lpng16$/& -lz/' "$KELVRA_WEB_PREFIX/lib/pkgconfig/libpng16.pc"
}

build_libjpeg_turbo() {
  local src="$1" build="$KELVRA_WEB_CACHE/build/libjpeg-turbo"
  rm -rf "$build"
  # Under emscripten the size-type checks fail unless their answers are given.
  emcmake cmake -S "$src" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$KELVRA_WEB_PREFIX" -DWITH_SIMD=0 -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0 \
    -DHAVE_SIZE_T=1 -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=1 -DUNSIGNED_LONG=4
  emmake make -C "$build" -j"$jobs" jpeg-static
  mkdir -p "$KELVRA_WEB_PREFIX/include" "$KELVRA_WEB_PREFIX/lib/pkgconfig"
  cp "$build/libjpeg.a" "$KELVRA_WEB_PREFIX/lib/"
  cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$build/jconfig.h" "$KELVRA_WEB_PREFIX/include/"
  cp "$build/pkgscripts/libjpeg.pc" "$KELVRA_WEB_PREFIX/lib/pkgconfig/"
}

build_libopenmpt() {
  local src="$1" build="$KELVRA_WEB_CACHE/build/libopenmpt"
  rm -rf "$build" && cp -a "$src" "$build"
  # libopenmpt reports bad modules by throwing: exceptions stay on.
  (cd "$build" &&
    emconfigure ./configure --prefix="$KELVRA_WEB_PREFIX" \
      --disable-dependency-tracking --disable-shared --enable-static --disable-openmpt123 --disable-examples --disable-tests \
      --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
      --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2 --without-sndfile \
      --without-flac CXXFLAGS="-O2 -fexceptions" CFLAGS="-O2" &&
    emmake make -j"$jobs" libopenmpt.la &&
    emmake make install-libLTLIBRARIES install-nobase_includeHEADERS install-pkgconfigDATA)
}

# The prefix is keyed by this recipe, the compiler and the installed native
# versions, so a warm cache needs neither the network nor a rebuild.
key="$( (cat "${BASH_SOURCE[0]}" "$root/scripts/debian-sources.sh"; emcc --version | sed -n 1p) | versions_key)"
if [ -f "$KELVRA_WEB_PREFIX/.key" ] && [ "$(cat "$KELVRA_WEB_PREFIX/.key")" = "$key" ]; then
  exit 0
fi

debian_sources_update
declare -A source_of
for package in zlib libpng1.6 libjpeg-turbo libopenmpt; do
  source_of[$package]="$(fetch_source "$package")"
done
if ((fetch_only)); then exit 0; fi

echo "web-deps: building zlib, libpng, libjpeg-turbo and libopenmpt with emscripten into $KELVRA_WEB_PREFIX" >&2
rm -rf "$KELVRA_WEB_PREFIX" "$KELVRA_WEB_CACHE/build"
mkdir -p "$KELVRA_WEB_PREFIX" "$KELVRA_WEB_CACHE/build"
log="$KELVRA_WEB_CACHE/build/log.txt"

# libopenmpt takes longest, mostly in a configure script that runs one
# check after another: it is built beside the others (libpng needs zlib).
build_in_turn "$KELVRA_WEB_CACHE/build/log-libopenmpt.txt" libopenmpt &
libopenmpt_build=$!
failed=0
build_in_turn "$log" zlib libpng1.6 libjpeg-turbo || failed=1
wait "$libopenmpt_build" || failed=1
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "$key" > "$KELVRA_WEB_PREFIX/.key"
