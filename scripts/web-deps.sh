#!/usr/bin/env bash
# Builds the web show's libraries with emscripten from Debian's own source
# packages, the same versions the native show links against, into a prefix
# in the cache (scripts/web-env.sh says where). A prefix that is complete is
# left alone, so only the first run pays for the builds.
#
# The sources come through apt-get source. Their deb-src entries are derived
# at run time from this machine's apt sources (the same URIs, suites,
# components and keys) into a private apt configuration in the cache; the
# system's own configuration is not changed.
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/web-env.sh"

# Source package and binary package whose installed version is wanted.
# libopenmpt and libjpeg-turbo must match the native libraries exactly: the
# web show has to render the same samples and decode the same pixels.
declare -A binary_of=([zlib]=zlib1g-dev [libpng1.6]=libpng-dev [libjpeg-turbo]=libjpeg62-turbo-dev
                      [libopenmpt]=libopenmpt-dev)
exact=(libjpeg-turbo libopenmpt)
jobs="$(nproc)"

apt_dir="$KELVRA_WEB_CACHE/apt"
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/none.list" -o "Dir::Etc::SourceParts=$apt_dir/sources"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "Dir::State::Status=/var/lib/dpkg/status" -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)")

# deb-src entries for every deb entry of the machine's apt sources.
derive_sources() {
  mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : > "$apt_dir/none.list"
  : > "$apt_dir/sources/derived.sources"
  : > "$apt_dir/sources/derived.list"
  shopt -s nullglob
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    awk '
      function flush() { if (para != "" && isdeb && enabled) printf "%s\n", para; para = ""; isdeb = 0; enabled = 1 }
      BEGIN { enabled = 1 }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { if ($0 ~ /[ \t]deb([ \t]|$)/) isdeb = 1; para = para "Types: deb-src\n"; next }
      /^Enabled:/ { if (tolower($2) == "no") enabled = 0 }
      { para = para $0 "\n" }
      END { flush() }
    ' "$f" >> "$apt_dir/sources/derived.sources"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { $1 = "deb-src"; print }' "$f" >> "$apt_dir/sources/derived.list"
  done
  shopt -u nullglob
  if [ ! -s "$apt_dir/sources/derived.sources" ] && [ ! -s "$apt_dir/sources/derived.list" ]; then
    echo "web-deps: this machine's apt configuration names no Debian archive to take sources from" >&2
    exit 1
  fi
}

# The version installed for this machine's own architecture: a foreign one
# (a cross build's libraries) may be installed beside it.
installed_version() {
  local arch version
  arch="$(dpkg --print-architecture)"
  version="$(dpkg-query -W -f='${Version}\n' "$1:$arch" 2>/dev/null | head -n 1)" || true
  [ -n "$version" ] || version="$(dpkg-query -W -f='${Version}\n' "$1" 2>/dev/null | head -n 1)" || true
  echo "$version"
}

# The versions of source package $1 worth trying, best first: the installed
# binary's version; then, only where an exact match does not matter, the
# others the archive lists, newest first (a mirror may lack the newest).
source_versions() {
  local package="$1" wanted available
  wanted="$(installed_version "${binary_of[$package]}")"
  available="$(apt-cache "${apt_options[@]}" showsrc "$package" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -Vru)"
  if [ -n "$wanted" ] && grep -qxF "$wanted" <<<"$available"; then echo "$wanted"; fi
  if [[ " ${exact[*]} " != *" $package "* ]]; then grep -vxF "$wanted" <<<"$available" || true; fi
}

# Unpacks source package $1 into the cache and prints its tree's path.
fetch_source() {
  local package="$1" version dir
  for version in $(source_versions "$package"); do
    dir="$KELVRA_WEB_CACHE/src/$package-${version//:/_}"  # make takes a colon for a rule
    if [ ! -f "$dir/.complete" ]; then
      rm -rf "$dir"
      mkdir -p "$dir"
      if ! (cd "$dir" && apt-get "${apt_options[@]}" -qq source --only-source "$package=$version" >/dev/null 2>&1); then
        rm -rf "$dir"
        continue
      fi
      touch "$dir/.complete"
    fi
    echo "web-deps: $package $version" >&2
    # The unpacked tree is the one directory beside the downloaded files.
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
    return 0
  done
  echo "web-deps: no source of $package $(installed_version "${binary_of[$package]}") (the version the native" \
       "show uses) could be fetched from this machine's apt sources" >&2
  return 1
}

build_zlib() {
  local src="$1" build="$KELVRA_WEB_CACHE/build/zlib"
  rm -rf "$build" && cp -a "$src" "$build"
  (cd "$build" && emconfigure ./configure --static --prefix="$KELVRA_WEB_PREFIX" && emmake make -j"$jobs" install)
}

build_libpng() {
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

build_libjpeg() {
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
key="$( (cat "${BASH_SOURCE[0]}"; emcc --version | sed -n 1p
         for p in "${!binary_of[@]}"; do echo "$p=$(installed_version "${binary_of[$p]}")"; done | sort) |
        sha256sum | cut -c1-16)"
if [ -f "$KELVRA_WEB_PREFIX/.key" ] && [ "$(cat "$KELVRA_WEB_PREFIX/.key")" = "$key" ]; then
  exit 0
fi

derive_sources
apt-get "${apt_options[@]}" -qq update 2>/dev/null ||
  echo "web-deps: some of the machine's apt sources could not be read; going on with the others" >&2

echo "web-deps: building zlib, libpng, libjpeg-turbo and libopenmpt with emscripten into $KELVRA_WEB_PREFIX" >&2
rm -rf "$KELVRA_WEB_PREFIX" "$KELVRA_WEB_CACHE/build"
mkdir -p "$KELVRA_WEB_PREFIX" "$KELVRA_WEB_CACHE/build"
log="$KELVRA_WEB_CACHE/build/log.txt"
declare -A source_of
for package in zlib libpng1.6 libjpeg-turbo libopenmpt; do
  source_of[$package]="$(fetch_source "$package")"
done

# Builds the packages named, one after the other, writing to log $1.
build_in_turn() {
  local log="$1" package step status
  shift
  for package in "$@"; do
    case "$package" in
      zlib) step=build_zlib ;;
      libpng1.6) step=build_libpng ;;
      libjpeg-turbo) step=build_libjpeg ;;
      libopenmpt) step=build_libopenmpt ;;
    esac
    # The step runs in a subshell outside any condition, so that its first
    # failing command ends it.
    set +e
    ("$step" "${source_of[$package]}") >>"$log" 2>&1
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
      tail -n 40 "$log" >&2
      echo "web-deps: building $package failed; the whole log is $log" >&2
      return 1
    fi
  done
}

# libopenmpt takes longest, mostly in a configure script that runs one
# check after another: it is built beside the others (libpng needs zlib).
build_in_turn "$KELVRA_WEB_CACHE/build/log-libopenmpt.txt" libopenmpt &
libopenmpt_build=$!
failed=0
build_in_turn "$log" zlib libpng1.6 libjpeg-turbo || failed=1
wait "$libopenmpt_build" || failed=1
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "$key" > "$KELVRA_WEB_PREFIX/.key"
