#!/usr/bin/env bash
# Runs the link timer benchmark (app_link_timer) and the configuration transfer benchmark
# (bench_core_config_transfer) of two builds in turn, several times each, and prints the
# median of every figure side by side: the window thread's and the receive thread's CPU of
# each span, the whole program's, the panel delay, the transfers' ratios and CPU.
#   bench/app/link_timer_rounds.sh BEFORE_BUILD AFTER_BUILD [runs] [seconds]
# BEFORE_BUILD and AFTER_BUILD are build folders (build/release, say) in which both benchmarks,
# tvxsim and flashcli are built. runs defaults to 5; seconds (the link timer's bare and idle
# spans) to 20. The runs alternate: before then after in odd rounds, after then before in even
# ones, so that a load beside them weighs on both alike. Each run's whole output is kept in a
# folder that the script names at the end.
set -uo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
before=$(cd "$1" && pwd) || exit 2
after=$(cd "$2" && pwd) || exit 2
runs=${3:-5}
seconds=${4:-20}
for b in "$before" "$after"; do
  for t in bench/app_link_timer bench/bench_core_config_transfer app/tvxsim; do
    if [ ! -x "$b/$t" ]; then
      echo "missing $b/$t" >&2
      exit 2
    fi
  done
done

out=$(mktemp -d "${TMPDIR:-/tmp}/link_timer_rounds.XXXXXX")
export QT_QPA_PLATFORM=offscreen

# The figures of one run's output, one "name<TAB>value" line each.
figures_of_link_timer() {
  awk '
    function num(s) { gsub(/[^0-9.eE+-]/, "", s); return s }
    /^bare hand-off loop:/ {
      match($0, /loop: [0-9.]+ %/); print "bare hand-off: process %\t" num(substr($0, RSTART + 6, RLENGTH - 6))
      match($0, /GUI thread [0-9.]+ %/); print "bare hand-off: window thread %\t" num(substr($0, RSTART + 11, RLENGTH - 11))
      if (match($0, /receive thread [0-9.]+ %/))
        print "bare hand-off: receive thread %\t" num(substr($0, RSTART + 15, RLENGTH - 15))
      if (match($0, /[0-9.]+ wakes\/s/))
        print "bare hand-off: receive thread wakes/s\t" num(substr($0, RSTART, RLENGTH - 8))
      match($0, /at [0-9.]+ exchanges/); print "bare hand-off: exchanges/s\t" num(substr($0, RSTART + 3, RLENGTH - 13))
    }
    /^idle connected program:/ {
      match($0, /program: [0-9.]+ %/); print "idle program: process %\t" num(substr($0, RSTART + 9, RLENGTH - 9))
      match($0, /; [0-9.]+ wire reports/); print "idle program: wire reports/s\t" num(substr($0, RSTART + 2, RLENGTH - 15))
    }
    /^idle program \/ bare hand-off:/ {
      match($0, /hand-off: [0-9.]+/); print "idle program / bare hand-off\t" num(substr($0, RSTART + 10, RLENGTH - 10))
    }
    /^status change -> panel:/ {
      match($0, /median [0-9.]+/); print "status change -> panel: median ms\t" num(substr($0, RSTART + 7, RLENGTH - 7))
    }
    /^window thread, / && /of one core/ {
      what = substr($0, 16); sub(/:.*/, "", what); if (what ~ /^  of it/) what = "while Create Clone runs," substr(what, 2); gsub(/^ +/, "", what)
      match($0, /: +[0-9.]+ % of one core/); v = substr($0, RSTART, RLENGTH); sub(/% of one core/, "", v)
      print what ": window thread %\t" num(v)
      match($0, /core, +[0-9.]+ times/); v = substr($0, RSTART + 5, RLENGTH - 11)
      print what ": window / bare window\t" num(v)
      if (match($0, /receive thread +[0-9.]+ %/))
        print what ": receive thread %\t" num(substr($0, RSTART + 15, RLENGTH - 15))
      if (match($0, /[0-9.]+ wakes\/s/))
        print what ": receive thread wakes/s\t" num(substr($0, RSTART, RLENGTH - 8))
    }
  '
}

figures_of_config_transfer() {
  awk '
    function num(s) { gsub(/[^0-9.eE+-]/, "", s); return s }
    /^best of/ { best = 1; next }
    best && /^full (write|read)/ {
      what = $1 " " $2; sub(/:$/, "", what)
      match($0, /: [0-9]+ exchanges/); print what ": exchanges\t" num(substr($0, RSTART + 2, RLENGTH - 12))
      match($0, /in [0-9.]+ s/); print what ": wall s\t" num(substr($0, RSTART + 3, RLENGTH - 5))
      match($0, /ratio [0-9.]+/); print what ": wall / link bound\t" num(substr($0, RSTART + 6, RLENGTH - 6))
      match($0, /= [0-9.]+ %/); print what ": process CPU % of wall\t" num(substr($0, RSTART + 2, RLENGTH - 4))
    }
  '
}

# run_one BUILD SIDE ROUND: both benchmarks of one build, their figures appended to SIDE's list.
run_one() {
  local build=$1 side=$2 round=$3
  local log="$out/$side.$round"
  (cd "$build" && TARVIX_APP_DIR="$build/app" bench/app_link_timer "$seconds") >"$log.link_timer.txt" 2>&1
  echo "  $side link timer: exit $?"
  figures_of_link_timer <"$log.link_timer.txt" | sed 's/^/link timer: /' >>"$out/$side.figures"
  (cd "$build" && TARVIX_APP_DIR="$build/app" bench/bench_core_config_transfer) >"$log.config_transfer.txt" 2>&1
  echo "  $side configuration transfer: exit $?"
  figures_of_config_transfer <"$log.config_transfer.txt" | sed 's/^/configuration transfer: /' >>"$out/$side.figures"
}

for ((r = 1; r <= runs; ++r)); do
  echo "round $r of $runs"
  if ((r % 2)); then
    run_one "$before" before "$r"
    run_one "$after" after "$r"
  else
    run_one "$after" after "$r"
    run_one "$before" before "$r"
  fi
done

# The median of each figure per side, in the order the figures first appeared.
medians() {
  awk -F'\t' '
    { if (!($1 in n)) { order[++k] = $1 }; v[$1, ++n[$1]] = $2 }
    END {
      for (i = 1; i <= k; ++i) {
        f = order[i]; m = n[f]
        for (a = 1; a <= m; ++a) s[a] = v[f, a] + 0
        for (a = 2; a <= m; ++a) { x = s[a]; for (b = a - 1; b >= 1 && s[b] > x; --b) s[b + 1] = s[b]; s[b + 1] = x }
        med = (m % 2) ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
        printf "%s\t%.3f\t%d\n", f, med, m
      }
    }' "$1"
}
medians "$out/before.figures" >"$out/before.medians"
medians "$out/after.figures" >"$out/after.medians"

echo
echo "medians of $runs runs (n: runs that gave the figure)"
echo "before: $before"
echo "after:  $after"
awk -F'\t' '
  FNR == NR { b[$1] = $2; bn[$1] = $3; if (!($1 in seen)) { seen[$1] = 1; order[++k] = $1 }; next }
  { a[$1] = $2; an[$1] = $3; if (!($1 in seen)) { seen[$1] = 1; order[++k] = $1 } }
  END {
    printf "%-70s %10s %10s %8s %6s\n", "figure", "before", "after", "after/b", "n b/a"
    for (i = 1; i <= k; ++i) {
      f = order[i]
      bv = (f in b) ? sprintf("%.3f", b[f]) : "-"
      av = (f in a) ? sprintf("%.3f", a[f]) : "-"
      q = ((f in b) && (f in a) && b[f] != 0) ? sprintf("%.2f", a[f] / b[f]) : "-"
      printf "%-70s %10s %10s %8s %3s/%-3s\n", f, bv, av, q, (f in bn) ? bn[f] : 0, (f in an) ? an[f] : 0
    }
  }' "$out/before.medians" "$out/after.medians"
echo
echo "each run's output: $out"
