#!/usr/bin/env bash
# Browser tests of the show's page (tests/web) against build-web/ served on
# 127.0.0.1: Debian's chromium driven by playwright-core, its firefox-esr by
# puppeteer-core over WebDriver BiDi (both from the npm registry), and its
# WebKitGTK MiniBrowser by WebKitWebDriver under Xvfb (tests/web/engines.mjs).
# Needs build/ (scripts/setup.sh) and build-web/ (scripts/web.sh).
#   scripts/web-test.sh [TEST FILES...]   the tests (all of tests/web by default)
#   scripts/web-test.sh --prepare         only the packages and the node modules
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
install_missing_packages "${browser_test_packages[@]}" nodejs
command -v npm >/dev/null || install_missing_packages npm

cd "$root/tests/web"
if [ ! -d node_modules/playwright-core ] || [ ! -d node_modules/puppeteer-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-progress --no-audit --no-fund >/dev/null
fi
# --prepare: only the packages and the node modules (scripts/prefetch.sh).
if [ "${1:-}" = "--prepare" ]; then exit 0; fi
# A test that hangs fails on its own after ten minutes, where the runner has
# that option.
timeout_option=()
if node --help | grep -q -- --test-timeout; then timeout_option=(--test-timeout=600000); fi
# playwright-core needs Node's fetch, which the emscripten tools switch off.
env -u NODE_OPTIONS node --test "${timeout_option[@]}" "$@"
