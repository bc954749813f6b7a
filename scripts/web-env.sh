# Sourced by the web scripts: where the web build's dependencies are cached
# (outside the source tree, kept between builds), and the environment that
# Debian's emscripten needs under Node.js 20.
KELVRA_WEB_CACHE="${KELVRA_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvra-web}"
KELVRA_WEB_PREFIX="$KELVRA_WEB_CACHE/prefix"
export KELVRA_WEB_CACHE KELVRA_WEB_PREFIX
# emscripten's tools load their JavaScript modules from Debian's node folder;
# its output must not fetch() its .wasm from a file path, which Node's fetch
# cannot do, so configure checks that run compiled programs need this too.
export NODE_PATH=/usr/share/nodejs
case " ${NODE_OPTIONS:-} " in
  *" --no-experimental-fetch "*) ;;
  *) export NODE_OPTIONS="${NODE_OPTIONS:+$NODE_OPTIONS }--no-experimental-fetch" ;;
esac
# Only the cache's libraries: pkg-config must never offer the native ones.
export EM_PKG_CONFIG_PATH="$KELVRA_WEB_PREFIX/lib/pkgconfig"
export PKG_CONFIG_LIBDIR="$KELVRA_WEB_PREFIX/lib/pkgconfig"
