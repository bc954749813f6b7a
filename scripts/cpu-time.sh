# shellcheck shell=bash
# Sourced by the scripts that report how long their steps took.

# children_cpu VARIABLE: sets VARIABLE to the processor time (user and
# system, whole seconds) of every child process this shell has waited for so
# far, with theirs. The difference over a step is the step's processor time,
# whatever else the machine was doing. (It must run in the shell itself, not
# in $(...), whose new process has no children of its own yet.)
children_cpu() {
  local file
  file="$(mktemp)"
  times >"$file"
  printf -v "$1" '%s' "$(awk 'NR == 2 {
                               split($1, u, /[ms]/); split($2, s, /[ms]/)
                               printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2]
                             }' "$file")"
  rm -f "$file"
}
