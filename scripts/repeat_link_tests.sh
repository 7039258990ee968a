#!/usr/bin/env bash
# Runs every test program that talks to a controller many times over on one loaded core, to
# bring out the tests that depend on timing. Each program runs as ctest would run it (its
# command, environment and working directory, read from ctest), pinned with taskset to one
# core while busy loops started here keep that same core loaded. A GoogleTest program runs
# once with --gtest_repeat; any other program runs once per round. Prints every failure and
# exits non-zero when any program failed.
#
# usage: scripts/repeat_link_tests.sh [-L labels] [-r rounds] [-c core] [-l loops] [build-dir]
#   -L labels   comma-separated ctest labels
#               (default core,app,manual,program,program_dialogs,scanner,roads)
#   -r rounds   rounds of each program (default 20)
#   -c core     the core everything runs on (default: the last one this shell may use)
#   -l loops    busy loops beside the tests on that core (default 2; 0: no load)
#   build-dir   a configured and built tree (default build/asan)
# A program may take its ctest time-out once per round and per process sharing the core.
set -euo pipefail

labels=core,app,manual,program,program_dialogs,scanner,roads
rounds=20
core=""
loops=2

usage() { sed -n '9,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

while getopts "L:r:c:l:h" opt; do
  case $opt in
    L) labels=$OPTARG ;;
    r) rounds=$OPTARG ;;
    c) core=$OPTARG ;;
    l) loops=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -le 1 ] || usage
build=${1:-build/asan}

number() { [[ $2 =~ ^[0-9]+$ ]] || { echo "$1 must be a number: $2" >&2; exit 2; }; }
number rounds "$rounds"
number loops "$loops"
[ "$rounds" -ge 1 ] || { echo "rounds must be at least 1" >&2; exit 2; }
for tool in ctest cmake taskset timeout; do
  command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 2; }
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "$build is not a configured build tree" >&2; exit 2; }
build=$(cd "$build" && pwd)

# The cores this shell may use, as a list like "0-3,6"; the default core is the last one.
allowed=$(taskset -cp $$ | sed 's/.*: *//')
if [ -z "$core" ]; then
  core=${allowed##*[,-]}
fi
number core "$core"
taskset -c "$core" true 2>/dev/null || { echo "core $core cannot be used (allowed: $allowed)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/repeat_link_tests.XXXXXX")
load_pids=()
stop_load() {
  if [ ${#load_pids[@]} -gt 0 ]; then
    kill "${load_pids[@]}" 2>/dev/null || true
    wait "${load_pids[@]}" 2>/dev/null || true
    load_pids=()
  fi
}
trap stop_load EXIT
trap 'exit 130' INT TERM

# The tests of the labels, one line a field: "T name", "C argument", "E name=value",
# "W directory", "O seconds"; a test without a command (not built) has no "C" line.
regex="^($(echo "$labels" | sed 's/,/|/g'))\$"
(cd "$build" && ctest -N -L "$regex" --show-only=json-v1) >"$work/tests.json"
cat >"$work/tests.cmake" <<'EOF'
file(READ "${json_file}" json)
set(out "")
string(JSON count LENGTH "${json}" tests)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${json}" tests ${i} name)
    string(APPEND out "T\t${name}\n")
    string(JSON args ERROR_VARIABLE none LENGTH "${json}" tests ${i} command)
    if(NOT none AND args GREATER 0)
      math(EXPR a_last "${args} - 1")
      foreach(a RANGE ${a_last})
        string(JSON arg GET "${json}" tests ${i} command ${a})
        string(APPEND out "C\t${arg}\n")
      endforeach()
    endif()
    string(JSON props ERROR_VARIABLE none LENGTH "${json}" tests ${i} properties)
    if(NOT none AND props GREATER 0)
      math(EXPR p_last "${props} - 1")
      foreach(p RANGE ${p_last})
        string(JSON pname GET "${json}" tests ${i} properties ${p} name)
        if(pname STREQUAL "ENVIRONMENT")
          string(JSON n LENGTH "${json}" tests ${i} properties ${p} value)
          if(n GREATER 0)
            math(EXPR e_last "${n} - 1")
            foreach(e RANGE ${e_last})
              string(JSON kv GET "${json}" tests ${i} properties ${p} value ${e})
              string(APPEND out "E\t${kv}\n")
            endforeach()
          endif()
        elseif(pname STREQUAL "WORKING_DIRECTORY")
          string(JSON dir GET "${json}" tests ${i} properties ${p} value)
          string(APPEND out "W\t${dir}\n")
        elseif(pname STREQUAL "TIMEOUT")
          string(JSON seconds GET "${json}" tests ${i} properties ${p} value)
          string(APPEND out "O\t${seconds}\n")
        endif()
      endforeach()
    endif()
  endforeach()
endif()
file(WRITE "${out_file}" "${out}")
EOF
cmake -D "json_file=$work/tests.json" -D "out_file=$work/tests.txt" -P "$work/tests.cmake"

names=()
declare -A cmd envs dir limit
while IFS=$'\t' read -r kind value; do
  case $kind in
    T) name=$value; names+=("$name"); cmd[$name]=""; envs[$name]=""; dir[$name]=$build; limit[$name]=1500 ;;
    C) cmd[$name]+="$value"$'\x1f' ;;
    E) envs[$name]+="$value"$'\x1f' ;;
    W) dir[$name]=$value ;;
    O) limit[$name]=${value%%.*} ;;
  esac
done <"$work/tests.txt"
if [ ${#names[@]} -eq 0 ]; then
  echo "no test carries the labels $labels in $build" >&2
  exit 2
fi

for ((i = 0; i < loops; i++)); do
  taskset -c "$core" bash -c 'while :; do :; done' &
  load_pids+=($!)
done

echo "${#names[@]} test programs of $labels in $build, $rounds rounds each, on core $core beside $loops busy loops"
failed=()
for name in "${names[@]}"; do
  IFS=$'\x1f' read -r -a argv <<<"${cmd[$name]%$'\x1f'}" || true
  IFS=$'\x1f' read -r -a environment <<<"${envs[$name]%$'\x1f'}" || true
  log="$work/$name.log"
  if [ ${#argv[@]} -eq 0 ] || [ -z "${argv[0]}" ]; then
    echo "FAIL $name: not built"
    failed+=("$name")
    continue
  fi
  gtest=0
  for a in "${argv[@]}"; do
    [[ $a == --gtest_* ]] && gtest=1
  done
  if [ $gtest -eq 0 ] && [ -f "${argv[0]}" ] && grep -qF gtest_repeat "${argv[0]}"; then
    gtest=1
  fi
  seconds=$((limit[$name] * rounds * (loops + 1)))
  start=$SECONDS
  status=0
  if [ $gtest -eq 1 ]; then
    (cd "${dir[$name]}" && env "${environment[@]}" taskset -c "$core" timeout -k 10 "$seconds" \
      "${argv[@]}" --gtest_repeat="$rounds") >"$log" 2>&1 || status=$?
  else
    (cd "${dir[$name]}" && for ((r = 1; r <= rounds; r++)); do
      echo "== round $r"
      env "${environment[@]}" taskset -c "$core" timeout -k 10 "$((seconds / rounds))" "${argv[@]}" || exit $?
    done) >"$log" 2>&1 || status=$?
  fi
  if [ $status -eq 0 ]; then
    echo "ok   $name ($((SECONDS - start)) s)"
    rm -f "$log"
    continue
  fi
  failed+=("$name")
  how="exit $status"
  [ $status -eq 124 ] && how="timed out after $seconds s"
  echo "FAIL $name ($how, $((SECONDS - start)) s); log: $log"
  if [ $gtest -eq 1 ] && grep -q '^\[  FAILED  \] .* ([0-9]* ms)$' "$log"; then
    # GoogleTest prints one such line per failed test and round.
    grep '^\[  FAILED  \] .* ([0-9]* ms)$' "$log" | sed 's/^\[  FAILED  \] //; s/ ([0-9]* ms)$//' |
      sort | uniq -c | while read -r n test; do echo "     $test failed in $n of $rounds rounds"; done
  else
    tail -n 20 "$log" | sed 's/^/     /'
  fi
done
stop_load

if [ ${#failed[@]} -gt 0 ]; then
  echo "${#failed[@]} of ${#names[@]} test programs failed: ${failed[*]}"
  echo "logs in $work"
  exit 1
fi
rm -rf "$work"
echo "all ${#names[@]} test programs passed $rounds rounds"
