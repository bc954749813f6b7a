# shellcheck shell=bash
# Sourced by the Windows scripts (scripts/windows-deps.sh, scripts/windows.sh,
# scripts/windows-check.sh): where the Windows build's libraries are cached
# (outside the source tree, kept between builds) and the Wine that runs what
# it makes here.
KELVRA_WINDOWS_CACHE="${KELVRA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvra-windows}"
KELVRA_WINDOWS_PREFIX="$KELVRA_WINDOWS_CACHE/prefix"
export KELVRA_WINDOWS_CACHE KELVRA_WINDOWS_PREFIX
# A Wine of its own, made on first use, so the user's ~/.wine is not touched;
# Wine's own chatter stays off the program's standard error.
export WINEPREFIX="$KELVRA_WINDOWS_CACHE/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# What the Windows build (scripts/windows.sh) and its check need beside the
# native build's packages: Debian's MinGW-w64 compilers with the POSIX
# thread model (std::thread), Wine and Xvfb to run the program here, zip.
windows_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                  mingw-w64-x86-64-dev wine wine64 xvfb xauth zip dpkg-dev)
