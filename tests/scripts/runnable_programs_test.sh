#!/usr/bin/env bash
# Every program scripts/start.sh starts and the README has a user run from the application
# directory is built by the `runnable` target (what ./run.sh builds); and start.sh says so
# when it cannot lay the update images.
# Usage: runnable_programs_test.sh <source dir> <build dir>
set -uo pipefail
src=$1
build=$2
fail=0
list="$build/runnable_files.txt"
[ -f "$list" ] || { echo "FAIL: $list is missing"; exit 1; }

# The application directory's files the target makes, as paths below it.
mapfile -t made < <(sed -n "s|^$build/app/||p" "$list")

# start.sh: "$app/<name>", and ./<name> once it stands in the application directory.
mapfile -t started < <({ grep -oE '\$app/[A-Za-z0-9_./-]+' "$src/scripts/start.sh" | sed 's|^\$app/||';
  grep -oE '(^|[[:space:]])\./[A-Za-z0-9_]+' "$src/scripts/start.sh" | sed 's|.*\./||'; } | sort -u)
# README: build/<config>/app/<name>, build/release/app/<name> and $app/<name> (app=build/release/app).
mapfile -t named < <(grep -oE '(build/(<config>|release)/app|\$app)/[A-Za-z0-9_][A-Za-z0-9_./-]*' "$src/README.md" |
  sed -E 's#^(build/[^/]+/app|\$app)/##; s#[.]+$##' | sort -u)

[ ${#started[@]} -gt 0 ] || { echo "FAIL: no program found in start.sh"; fail=1; }
[ ${#named[@]} -gt 0 ] || { echo "FAIL: no program found in README.md"; fail=1; }
for p in $(printf '%s\n' "${started[@]}" "${named[@]}" | sort -u); do
  found=0
  for m in "${made[@]}"; do
    [ "$m" = "$p" ] && found=1
  done
  if [ $found -eq 0 ]; then
    echo "FAIL: $p (run by start.sh or the README) is not built by the runnable target"
    fail=1
  fi
done

# start.sh on an application directory without tvxupdates, and with one that fails: it says
# that no update images were laid, and still starts the program.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/build/app"
printf '#!/bin/sh\necho program started\n' > "$tmp/build/app/TarvixStudio"
chmod +x "$tmp/build/app/TarvixStudio"
for case in missing failing; do
  if [ $case = failing ]; then
    printf '#!/bin/sh\necho cannot write >&2\nexit 3\n' > "$tmp/build/app/tvxupdates"
    chmod +x "$tmp/build/app/tvxupdates"
  fi
  out=$(DISPLAY=:99 TARVIX_HID_SIM="$tmp" PROGRAMDATA="$tmp/data" bash "$src/scripts/start.sh" "$tmp/build" 2>"$tmp/err")
  status=$?
  if [ $status -ne 0 ] || ! grep -q "program started" <<<"$out"; then
    echo "FAIL ($case tvxupdates): start.sh ended with $status before the program: $out $(cat "$tmp/err")"
    fail=1
  fi
  if ! grep -q "No update images laid" "$tmp/err"; then
    echo "FAIL ($case tvxupdates): start.sh did not say that no update images were laid: $(cat "$tmp/err")"
    fail=1
  fi
done

[ $fail -eq 0 ] && echo "PASS: ${#started[@]} programs of start.sh, ${#named[@]} of the README; the missing images said"
exit $fail
