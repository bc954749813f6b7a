#!/usr/bin/env bash
# Builds the Windows show's libraries with Debian's MinGW-w64 compiler from
# Debian's own source packages, the same versions the native show links
# against, as static libraries into a prefix in the cache
# (scripts/windows-env.sh says where). A prefix that is complete is left
# alone, so only the first run pays for the builds.
#
# The sources come through apt-get source (scripts/debian-sources.sh). Only
# the libraries are built: no tests, examples or players.
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# --fetch: only fetch the sources (scripts/prefetch.sh, while other work runs).
fetch_only=0
case "${1:-}" in
  --fetch) fetch_only=1 ;;
  "") ;;
  *) echo "usage: scripts/windows-deps.sh [--fetch]" >&2; exit 64 ;;
esac
source "$root/scripts/windows-env.sh"
source "$root/scripts/debian-sources.sh"
debian_sources_tool=windows-deps

# Source package and binary package whose installed version is wanted.
# libopenmpt and libjpeg-turbo must match the native libraries exactly: the
# Windows show has to render the same samples and decode the same pixels.
declare -A binary_of=([zlib]=zlib1g-dev [libpng1.6]=libpng-dev [libjpeg-turbo]=libjpeg62-turbo-dev
                      [libopenmpt]=libopenmpt-dev [libsdl2]=libsdl2-dev [imgui]=libimgui-dev
                      [tinyobjloader]=libtinyobjloader-dev [tomlplusplus]=libtomlplusplus-dev)
exact=(libjpeg-turbo libopenmpt)
jobs="$(nproc)"
host=x86_64-w64-mingw32
prefix="$KELVRA_WINDOWS_PREFIX"
toolchain="$root/cmake/x86_64-w64-mingw32.cmake"
cross_cmake=(cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain"
             -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF)

build_zlib() {
  local src="$1" build="$KELVRA_WINDOWS_CACHE/build/zlib" file
  rm -rf "$build" && mkdir -p "$build"
  # Debian's source leaves out zlib's Windows makefiles: the library's own
  # C files are compiled as they are.
  for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees \
              uncompr zutil; do
    "$host-gcc-posix" -O2 -I"$src" -c "$src/$file.c" -o "$build/$file.o"
  done
  "$host-gcc-ar-posix" rcs "$build/libz.a" "$build"/*.o
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp "$build/libz.a" "$prefix/lib/"
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  printf 'prefix=%s\nName: zlib\nDescription: zlib\nVersion: %s\nLibs: -L${prefix}/lib -lz\nCflags: -I${prefix}/include\n' \
    "$prefix" "$(installed_version zlib1g-dev)" >"$prefix/lib/pkgconfig/zlib.pc"
}

build_libpng1_6() {
  local src="$1" build="$KELVRA_WINDOWS_CACHE/build/libpng"
  rm -rf "$build"
  "${cross_cmake[@]}" -S "$src" -B "$build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
  cmake --build "$build" --target png_static
  cmake --install "$build"
  # Only the static library is made: whoever links it links zlib too.
  sed -i 's/^Libs: .*-lpng16$/& -lz/' "$prefix/lib/pkgconfig/libpng16.pc"
  [ -e "$prefix/lib/pkgconfig/libpng.pc" ] || cp "$prefix/lib/pkgconfig/libpng16.pc" "$prefix/lib/pkgconfig/libpng.pc"
}

build_libjpeg_turbo() {
  local src="$1" build="$KELVRA_WINDOWS_CACHE/build/libjpeg-turbo"
  rm -rf "$build"
  # The plain C kernels: the SIMD ones would need nasm, and the pixels of
  # the accurate integer transform the show uses are the same.
  "${cross_cmake[@]}" -S "$src" -B "$build" -DWITH_SIMD=0 -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0
  cmake --build "$build" --target jpeg-static
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp "$build/libjpeg.a" "$prefix/lib/"
  cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$build/jconfig.h" "$prefix/include/"
  cp "$build/pkgscripts/libjpeg.pc" "$prefix/lib/pkgconfig/"
}

build_libopenmpt() {
  local src="$1" build="$KELVRA_WINDOWS_CACHE/build/libopenmpt"
  rm -rf "$build" && cp -a "$src" "$build"
  (cd "$build" &&
    ./configure --host="$host" --prefix="$prefix" CC="$host-gcc-posix" CXX="$host-g++-posix" \
      --disable-dependency-tracking --disable-shared --enable-static --disable-openmpt123 --disable-examples \
      --disable-tests --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg --without-vorbis \
      --without-vorbisfile --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2 \
      --without-sndfile --without-flac CXXFLAGS="-O2" CFLAGS="-O2" &&
    make -j"$jobs" libopenmpt.la &&
    make install-libLTLIBRARIES install-nobase_includeHEADERS install-pkgconfigDATA)
}

build_libsdl2() {
  local src="$1" build="$KELVRA_WINDOWS_CACHE/build/libsdl2"
  rm -rf "$build"
  "${cross_cmake[@]}" -S "$src" -B "$build" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_UNINSTALL=ON
  cmake --build "$build"
  cmake --install "$build"
  # A static SDL needs Windows' own libraries on every link; and the
  # programs are console programs (started from the desktop, the show
  # closes the console it was given alone), so no -mwindows.
  local pc="$prefix/lib/pkgconfig/sdl2.pc" private
  private="$(sed -n 's/^Libs.private: *//p' "$pc")"
  # Nor SDL2main: the programs' own main gets its arguments in UTF-8 through
  # their manifest's code page.
  sed -i -e "s|^Libs: .*|& $private|" -e 's/ -mwindows//g' -e 's/ -lSDL2main//g' -e 's/ -Dmain=SDL_main//g' \
    -e '/^Libs.private:/d' "$pc"
}

build_imgui() {
  local src="$1" build="$KELVRA_WINDOWS_CACHE/build/imgui" file
  rm -rf "$build" && mkdir -p "$build"
  # The library as Debian builds it, less the backends the show does not
  # use (the SDL one is in, as in Debian's); the SDL_Renderer backend is
  # installed as source beside the headers, as libimgui-dev has it, for the
  # program to compile.
  for file in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_demo.cpp backends/imgui_impl_sdl.cpp; do
    "$host-g++-posix" -O2 -std=c++17 -I"$src" -I"$prefix/include/SDL2" -c "$src/$file" -o "$build/$(basename "${file%.cpp}").o"
  done
  "$host-gcc-ar-posix" rcs "$build/libimgui.a" "$build"/*.o
  mkdir -p "$prefix/include/imgui/backends" "$prefix/share/imgui/backends" "$prefix/lib/pkgconfig"
  cp "$build/libimgui.a" "$prefix/lib/"
  cp "$src"/*.h "$prefix/include/imgui/"
  cp "$src"/backends/imgui_impl_sdlrenderer.* "$src"/backends/imgui_impl_sdl.* "$prefix/include/imgui/backends/"
  cp "$src"/backends/imgui_impl_sdlrenderer.cpp "$prefix/share/imgui/backends/"
  printf 'prefix=%s\nName: imgui\nDescription: Dear ImGui\nVersion: %s\nLibs: -L${prefix}/lib -limgui\nCflags: -I${prefix}/include/imgui\n' \
    "$prefix" "$(installed_version libimgui-dev)" >"$prefix/lib/pkgconfig/imgui.pc"
}

build_tinyobjloader() {
  local src="$1" build="$KELVRA_WINDOWS_CACHE/build/tinyobjloader"
  rm -rf "$build"
  "${cross_cmake[@]}" -S "$src" -B "$build" -DTINYOBJLOADER_USE_DOUBLE=ON -DTINYOBJLOADER_BUILD_TEST_LOADER=OFF
  cmake --build "$build"
  cmake --install "$build"
}

# toml++ is a library of headers; Debian's binary package carries them as
# they are in its source, so they are taken from the installed
# libtomlplusplus-dev (the same version) when its source cannot be fetched,
# and used header-only.
install_tomlplusplus() {
  local src="$1" arch
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  if [ -n "$src" ] && [ -d "$src/include/toml++" ]; then
    cp -r "$src/include/toml++" "$prefix/include/"
  else
    arch="$(dpkg --print-architecture)"
    cp -r "$(dpkg -L "libtomlplusplus-dev:$arch" | grep -m1 '/include/toml++$')" "$prefix/include/"
  fi
  printf 'prefix=%s\nName: tomlplusplus\nDescription: toml++\nVersion: %s\nCflags: -I${prefix}/include -DTOML_HEADER_ONLY=1\n' \
    "$prefix" "$(installed_version libtomlplusplus-dev)" >"$prefix/lib/pkgconfig/tomlplusplus.pc"
}

# The prefix is keyed by this recipe, the compiler and the installed native
# versions, so a warm cache needs neither the network nor a rebuild.
key="$( (cat "${BASH_SOURCE[0]}" "$root/scripts/debian-sources.sh" "$toolchain"; "$host-g++-posix" --version | sed -n 1p) |
        versions_key)"
if [ -f "$prefix/.key" ] && [ "$(cat "$prefix/.key")" = "$key" ]; then
  exit 0
fi

debian_sources_update
declare -A source_of
for package in zlib libpng1.6 libjpeg-turbo libopenmpt libsdl2 imgui tinyobjloader; do
  source_of[$package]="$(fetch_source "$package")"
done
tomlplusplus_source="$(fetch_source tomlplusplus 2>/dev/null || true)"
if ((fetch_only)); then exit 0; fi

echo "windows-deps: building zlib, libpng, libjpeg-turbo, libopenmpt, SDL2, Dear ImGui and tinyobjloader" \
     "with MinGW-w64 into $prefix" >&2
rm -rf "$prefix" "$KELVRA_WINDOWS_CACHE/build"
mkdir -p "$prefix" "$KELVRA_WINDOWS_CACHE/build"
install_tomlplusplus "$tomlplusplus_source"

# libopenmpt takes longest, mostly in a configure script that runs one
# check after another: it is built beside the others (libpng needs zlib).
build_in_turn "$KELVRA_WINDOWS_CACHE/build/log-libopenmpt.txt" libopenmpt &
libopenmpt_build=$!
failed=0
build_in_turn "$KELVRA_WINDOWS_CACHE/build/log.txt" zlib libpng1.6 libjpeg-turbo tinyobjloader libsdl2 imgui ||
  failed=1
wait "$libopenmpt_build" || failed=1
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "$key" > "$prefix/.key"
