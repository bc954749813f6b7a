# shellcheck shell=bash
# Sourced by the scripts that build libraries from Debian's own source
# packages for another target (scripts/web-deps.sh, scripts/windows-deps.sh).
#
# The sources come through apt-get source. Their deb-src entries are derived
# at run time from this machine's apt sources (the same URIs, suites,
# components and keys) into a private apt configuration in a cache shared by
# those scripts; the system's own configuration is not changed, and a source
# unpacked once is not fetched again.
#
# The sourcing script sets, before calling these functions:
#   debian_sources_tool  the name that starts every message ("web-deps")
#   binary_of            source package -> binary package whose installed
#                        version is wanted (an associative array)
#   exact                source packages that must be that very version
source "$(dirname "${BASH_SOURCE[0]}")/cpu-time.sh"

debian_sources_cache="${KELVRA_SOURCES_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvra-sources}"
debian_sources_apt="$debian_sources_cache/apt"
debian_sources_apt_options=(
  -o "Dir::Etc::SourceList=$debian_sources_apt/none.list" -o "Dir::Etc::SourceParts=$debian_sources_apt/sources"
  -o "Dir::State::Lists=$debian_sources_apt/lists" -o "Dir::Cache=$debian_sources_apt/cache"
  -o "Dir::State::Status=/var/lib/dpkg/status" -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)")

# deb-src entries for every deb entry of the machine's apt sources, and the
# package lists read from them. Lists read less than an hour ago are kept:
# the web and the Windows libraries' scripts may run side by side
# (scripts/prefetch.sh), and only one of them may write the lists.
debian_sources_update() {
  local apt_dir="$debian_sources_apt"
  if [ -n "$(find "$apt_dir/updated" -mmin -60 2>/dev/null)" ]; then return 0; fi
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
    echo "$debian_sources_tool: this machine's apt configuration names no Debian archive to take sources from" >&2
    exit 1
  fi
  if apt-get "${debian_sources_apt_options[@]}" -qq update 2>/dev/null; then
    touch "$apt_dir/updated"
  else
    echo "$debian_sources_tool: some of the machine's apt sources could not be read; going on with the others" >&2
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
  available="$(apt-cache "${debian_sources_apt_options[@]}" showsrc "$package" 2>/dev/null |
               awk '/^Version:/ { print $2 }' | sort -Vru)"
  if [ -n "$wanted" ] && grep -qxF "$wanted" <<<"$available"; then echo "$wanted"; fi
  if [[ " ${exact[*]} " != *" $package "* ]]; then grep -vxF "$wanted" <<<"$available" || true; fi
}

# A key for a prefix built from these sources: the recipe's text given on
# standard input, and the installed version of each binary package.
versions_key() {
  local p
  (cat; for p in "${!binary_of[@]}"; do echo "$p=$(installed_version "${binary_of[$p]}")"; done | sort) |
    sha256sum | cut -c1-16
}

# Unpacks source package $1 into the cache and prints its tree's path.
fetch_source() {
  local package="$1" version dir
  for version in $(source_versions "$package"); do
    dir="$debian_sources_cache/src/$package-${version//:/_}"  # make takes a colon for a rule
    if [ ! -f "$dir/.complete" ]; then
      rm -rf "$dir"
      mkdir -p "$dir"
      if ! (cd "$dir" && apt-get "${debian_sources_apt_options[@]}" -qq source --only-source "$package=$version" \
              >/dev/null 2>&1); then
        rm -rf "$dir"
        continue
      fi
      touch "$dir/.complete"
    fi
    echo "$debian_sources_tool: $package $version" >&2
    # The unpacked tree is the one directory beside the downloaded files.
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
    return 0
  done
  echo "$debian_sources_tool: no source of $package $(installed_version "${binary_of[$package]}") (the version" \
       "the native show uses) could be fetched from this machine's apt sources" >&2
  return 1
}

# build_in_turn LOG PACKAGE...: runs build_PACKAGE (dots and dashes made
# underscores) on each package's tree from source_of, one after the other,
# writing to LOG.
build_in_turn() {
  local log="$1" package step status wall cpu cpu_after
  shift
  for package in "$@"; do
    step="build_${package//[.-]/_}"
    # The step runs in a subshell with errexit on, outside any condition,
    # so that its first failing command ends it (a subshell started under
    # set +e would go on past a failure).
    wall=$SECONDS
    children_cpu cpu
    set +e
    (set -e; "$step" "${source_of[$package]}") >>"$log" 2>&1
    status=$?
    set -e
    children_cpu cpu_after
    echo "$debian_sources_tool: $package took $((SECONDS - wall)) s ($((cpu_after - cpu)) s of processor time)" >&2
    if [ "$status" -ne 0 ]; then
      tail -n 40 "$log" >&2
      echo "$debian_sources_tool: building $package failed; the whole log is $log" >&2
      return 1
    fi
  done
}
