#!/bin/sh
# Scan benchmark: the scan against du -s and gdu -npcs on one generated tree,
# warm cache, same run; then the scan's sizes checked against du and find.
#
#   bench/run.sh [FILES]     FILES: 50000 for a quick run, 500000 (default)
set -eu
cd "$(dirname "$0")/.."
FILES=${1:-500000}
RUNS=${RUNS:-5}
TREE=${TREE:-/var/tmp/vantrel-bench-$FILES}

for p in gdu strace bc; do
  if ! command -v "$p" >/dev/null 2>&1; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$p"
  fi
done

./scripts/install-deps.sh
BUILD=${BUILD:-build}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" --target gen_tree scan_bench >/dev/null

if [ ! -d "$TREE" ]; then
  $BUILD/bench/gen_tree --files "$FILES" --seed 1 "$TREE"
fi

# An empty home, so that the caches and devices phases find nothing of this
# machine's and the three tools measure the same tree.
HOMEDIR=$(mktemp -d /var/tmp/vantrel-bench-home.XXXXXX)
trap 'rm -rf "$HOMEDIR"' EXIT
export HOME="$HOMEDIR" XDG_CACHE_HOME="$HOMEDIR/.cache"
unset ANDROID_HOME ANDROID_SDK_ROOT ANDROID_AVD_HOME ANDROID_USER_HOME GOPATH

now() { date +%s.%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

time_runs() {
  out=$1; shift
  : >"$out"
  i=0
  while [ $i -lt "$RUNS" ]; do
    t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
    echo "$t1 - $t0" | bc -l >>"$out"
    i=$((i + 1))
  done
  median <"$out"
}

du -s "$TREE" >/dev/null  # warm the cache
SCAN=$(time_runs "$HOMEDIR/scan.t" $BUILD/bench/scan_bench "$TREE")
DU=$(time_runs "$HOMEDIR/du.t" du -s "$TREE")
GDU=$(time_runs "$HOMEDIR/gdu.t" gdu -npcs "$TREE")

echo "tree: $TREE ($(find "$TREE" ! -type d | wc -l) files), $RUNS runs each, medians:"
$BUILD/bench/scan_bench --list "$HOMEDIR/items.tsv" "$TREE"
printf 'scan %.3f s   du -s %.3f s   gdu -npcs %.3f s\n' "$SCAN" "$DU" "$GDU"
printf 'scan/gdu %.2f   scan/du %.2f\n' "$(echo "$SCAN / $GDU" | bc -l)" \
  "$(echo "$SCAN / $DU" | bc -l)"

# Sizes and counts of every candidate against du and find.
bad=0
n=0
while IFS="$(printf '\t')" read -r path bytes files; do
  n=$((n + 1))
  du_bytes=$(du -s -B1 "$path" | cut -f1)
  find_files=$(find "$path" ! -type d | wc -l)
  if [ "$du_bytes" != "$bytes" ] || [ "$find_files" != "$files" ]; then
    echo "mismatch: $path scan $bytes/$files, du $du_bytes, find $find_files"
    bad=$((bad + 1))
  fi
done <"$HOMEDIR/items.tsv"
echo "checked $n candidates against du and find: $bad mismatches"

if [ "$FILES" -le 100000 ]; then
  echo "system calls (strace -f -c):"
  strace -f -c -o "$HOMEDIR/strace.txt" $BUILD/bench/scan_bench "$TREE" >/dev/null
  head -25 "$HOMEDIR/strace.txt"
fi
