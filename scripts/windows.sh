#!/usr/bin/env bash
# Builds the show for Windows x64 into build-windows/ with Debian's MinGW-w64
# cross compiler, against libraries built once from Debian's sources
# (scripts/windows-deps.sh), and makes build-windows/kelvra-windows-x64.zip:
# kelvra.exe, kelvra-archive.exe (static: no DLL beyond Windows' own), the
# show's data beside them and a README.txt. The show's data and the start
# menu's picture come from the native build (scripts/setup.sh --show), whose
# generators make the same bytes.
#
#   scripts/windows.sh
#   wine build-windows/kelvra.exe --data build/data --capture DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-windows"
native_setup=1
for argument in "$@"; do
  case "$argument" in
    # The native build is there and must be left alone (scripts/test.sh).
    --no-native-setup) native_setup=0 ;;
    *) echo "usage: scripts/windows.sh" >&2; exit 64 ;;
  esac
done

source "$root/scripts/packages.sh"
source "$root/scripts/windows-env.sh"
install_missing_packages "${windows_packages[@]}"
if [ "$native_setup" -eq 1 ]; then "$root/scripts/setup.sh" --show; fi
"$root/scripts/windows-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake" -DKELVRA_BENCH=OFF -DKELVRA_TESTS=OFF \
  -DKELVRA_HOST_BUILD="$root/build" -DCMAKE_EXE_LINKER_FLAGS="-static -L$KELVRA_WINDOWS_PREFIX/lib" \
  -DKELVRA_IMGUI_SDLRENDERER="$KELVRA_WINDOWS_PREFIX/share/imgui/backends/imgui_impl_sdlrenderer.cpp" >/dev/null
cmake --build "$build" --target kelvra kelvra-archive

# The zip: the programs without their debugging sections, the data beside
# them, and a short README.
stage="$build/kelvra-windows-x64"
rm -rf "$stage" "$build/kelvra-windows-x64.zip"
mkdir -p "$stage"
for program in kelvra kelvra-archive; do
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build/$program.exe"
done
cp "$root/build/data/Kelvra.dat" "$root/build/data/Kelvra.xm" "$stage/"
cp "$root/packaging/windows/README.txt" "$stage/"
# Every DLL the programs import must be Windows' own: nothing else is in the zip.
for program in kelvra kelvra-archive; do
  x86_64-w64-mingw32-objdump -p "$stage/$program.exe" | awk '/DLL Name:/ { print tolower($3) }'
done | sort -u >"$build/imported-dlls.txt"
foreign="$(grep -vxE '(kernel32|user32|gdi32|winmm|imm32|ole32|oleaut32|version|uuid|advapi32|setupapi|shell32|msvcrt|ws2_32|dinput8|dxguid|cfgmgr32|hid|shlwapi|comdlg32|winspool\.drv|api-ms-win-[a-z0-9-]+)\.dll' \
            "$build/imported-dlls.txt" || true)"
if [ -n "$foreign" ]; then
  echo "windows: the programs import DLLs that are not Windows' own: $foreign" >&2
  exit 1
fi
(cd "$build" && TZ=UTC zip -q -X -r kelvra-windows-x64.zip kelvra-windows-x64)
echo "windows: $build/kelvra-windows-x64.zip ($(du -k "$build/kelvra-windows-x64.zip" | cut -f1) KiB)" >&2
