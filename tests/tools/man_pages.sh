#!/usr/bin/env bash
# Each tool's man page describes every option its --help lists and carries
# the version it reports, and renders cleanly with man -l (where man and
# groff are installed).
#   man_pages.sh MAN_DIR TOOL...
set -uo pipefail
man_dir=$1; shift
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in "$@"; do
  name=$(basename "$tool")
  page="$man_dir/$name.1"
  [ -f "$page" ] || fail "no man page $page"
  options=$("$tool" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
  [ -n "$options" ] || fail "$name --help lists no options"
  for option in $options; do
    grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" "$page" || fail "$page does not describe $option"
  done
  version=$("$tool" --version | awk '{print $2}')
  grep -q "^\.TH $(echo "$name" | tr a-z A-Z) 1 .*\"$name $version\"" "$page" ||
    fail "$page does not carry version $version"
  if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
  fi
  if command -v man >/dev/null 2>&1; then
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "man -l $page shows no NAME section"
  fi
done
echo "man pages: ok"
