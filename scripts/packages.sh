# shellcheck shell=bash
# Sourced by the set-up scripts: installs the Debian packages given that are
# not installed yet, with sudo when not run as root. Quiet when all are there.
install_missing_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  ((${#missing[@]})) || return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing ${#missing[@]} missing Debian packages (a few minutes on a fresh machine):" >&2
  echo "  ${missing[*]}" >&2
  if [ -n "$sudo" ]; then echo "  (sudo may ask for your password)" >&2; fi
  # Another installation running (a desktop's updater, a second set-up) holds
  # dpkg's lock for a while: wait for it rather than fail.
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends \
    -o APT::Status-Fd=1 "${missing[@]}" | show_install_progress
  echo "  done." >&2
}

# Reads apt-get's status lines (APT::Status-Fd) and, on a terminal, shows
# one line that says how far the download and the installation are.
show_install_progress() {
  local line step percent
  while IFS= read -r line; do
    [ -t 2 ] || continue
    case "$line" in
      dlstatus:*) step="downloading" ;;
      pmstatus:*) step="installing" ;;
      *) continue ;;
    esac
    IFS=: read -r _ _ percent _ <<<"$line"
    percent="${percent%%.*}"
    [[ $percent =~ ^[0-9]+$ ]] || continue
    printf '\r  %s: %3d %%' "$step" "$percent" >&2
  done
  if [ -t 2 ]; then printf '\r\033[K' >&2; fi
  return 0
}

# What building and running the show needs (scripts/run.sh, which is
# scripts/setup.sh --show): the compilers and build tools, the libraries the
# program links and the font its start menu and data use. Nothing here may
# change a desktop beyond that: no sound server, no test tools.
# (dpkg-dev gives dpkg-buildflags, whose hardening flags the build takes.)
show_packages=(build-essential cmake ninja-build pkg-config dpkg-dev
               libsdl2-dev libpulse-dev libopenmpt-dev libjpeg62-turbo-dev libimgui-dev libpng-dev
               libtinyobjloader-dev libtomlplusplus-dev libfreetype-dev fonts-dejavu-core)

# What the native tests need beside the show's packages (scripts/setup.sh
# without --show, and so scripts/test.sh): GoogleTest and Google Benchmark,
# clang for the fuzzers, an X server without a screen and xdotool for the
# windowed tests (and a small window manager, for the tests of a screen with
# and without one), a sound server of their own with its tools, ffmpeg for the
# video captures, and the checkers of the desktop entry, the manual pages and
# the Debian package.
test_packages=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xauth xdotool openbox pulseaudio pulseaudio-utils ffmpeg
               desktop-file-utils appstream man-db lintian)

# What the web build (scripts/web.sh) and the page's browser tests
# (scripts/web-test.sh) need beside the native build's packages: the three
# engines (WebKit's MiniBrowser comes with libwebkit2gtk-4.1-0, its WebDriver
# with webkit2gtk-driver), an X server without a screen for WebKit (xvfb-run
# needs xauth) and GStreamer's plugins, WebKitGTK's sound.
web_packages=(emscripten dpkg-dev nodejs)
browser_test_packages=(chromium firefox-esr webkit2gtk-driver xvfb xauth
                       gstreamer1.0-plugins-base gstreamer1.0-plugins-good)

# What the 64-bit ARM build (scripts/arm64.sh) needs beside the native
# build's packages: Debian's cross compiler, qemu-user to run what it makes,
# and the arm64 builds of the libraries, installed beside the native ones
# (multiarch: the arm64 architecture must be added to dpkg first).
arm64_packages=(crossbuild-essential-arm64 qemu-user libc6:arm64 libstdc++6:arm64
                libsdl2-dev:arm64 libpulse-dev:arm64 libopenmpt-dev:arm64 libjpeg62-turbo-dev:arm64 libimgui-dev:arm64
                libpng-dev:arm64 libfreetype-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
                libtinyobjloader-dev:arm64 libtomlplusplus-dev:arm64)
