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
  echo "Installing missing packages: ${missing[*]}" >&2
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What the web build (scripts/web.sh) and the page's browser tests
# (scripts/web-test.sh) need beside the native build's packages.
web_packages=(emscripten dpkg-dev nodejs)
browser_test_packages=(chromium)
