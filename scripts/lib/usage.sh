# Sourced by the scripts that answer --help, after they set $usage (the line that names their
# options) and $name (how their refusals begin). --help prints the usage and what the
# script's opening comment tells, on standard output; a mistyped option stops the script
# with the reason and the usage on standard error, before anything is installed or built.

script_help() {
  echo "usage: $usage"
  sed -n '2,/^set -/{/^set -/d;s/^# \{0,1\}//;p}' "$0"
}

script_refuse() {
  echo "$name: $1" >&2
  echo "usage: $usage" >&2
  exit 2
}
