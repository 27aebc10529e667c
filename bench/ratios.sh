#!/usr/bin/env bash
# Builds and runs every benchmark that measures a figure against its goal
# (most against a baseline measured in the same run), and prints them in
# one table with the machine's core count:
#
#   - frame pacing along a 500-recipe list tour against brazzly-server
#     (app-work p99, frames over 16.7 ms) and memory over 200 recipes,
#     start-up against curl, answers read into records against nlohmann
#     and simdjson (bench/e2e);
#   - the shopping list at 1,000 rows (bench/lists/ShoppingBench.cpp);
#   - any other benchmark under bench/ that reports a ratio counter of its
#     own (the picture pipeline's, goal 0.5x), skipped with a note when none.
#
#   bench/ratios.sh            build in build/ (BRAZZLY_BUILD_DIR names another)
#   JOBS=3 bench/ratios.sh     build with 3 jobs (all cores by default)
#
# Figures are what this machine gave in this run; nothing here fails on a
# missed goal. The raw outputs stay in $build/bench/ratios/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BRAZZLY_BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi

# Benchmark programs of others that report a ratio: their folder's
# brazzly_bench NAME, found by their sources.
others=()
for source in bench/*/*.cpp; do
  case "$source" in
    bench/e2e/*|bench/support/*|bench/tools/*|bench/lists/ShoppingBench.cpp) continue ;;
  esac
  if grep -qiE 'counters\[[^]]*ratio' "$source"; then
    name=$(sed -n 's/.*brazzly_bench(NAME \([A-Za-z0-9_]*\).*/\1/p' "$(dirname "$source")/CMakeLists.txt" | head -n 1)
    [ -n "$name" ] && others+=("bench_$name")
  fi
done
mapfile -t others < <(printf '%s\n' ${others[@]+"${others[@]}"} | sort -u | sed '/^$/d')

cmake --build "$build" -j "$jobs" --target bench_e2e bench_lists brazzly-ratio-table ${others[@]+"${others[@]}"}

out="$build/bench/ratios"
mkdir -p "$out"
run() { # program name [filter]
  local program=$1 name=$2 filter=${3:-}
  echo "== $name ==" >&2
  "$program" ${filter:+--benchmark_filter="$filter"} --benchmark_out="$out/$name.json" \
    --benchmark_out_format=json >&2 || echo "ratios: $name ended with an error" >&2
}

run "$build/bench/e2e/bench_e2e" e2e
run "$build/bench/lists/bench_lists" shopping 'AddRecipe|Shopping'
table_args=("$out/e2e.json" "$out/shopping.json")
for program in ${others[@]+"${others[@]}"}; do
  path=$(find "$build/bench" -type f -name "$program" -perm -u+x | head -n 1)
  [ -n "$path" ] || continue
  run "$path" "$program"
  table_args+=(--goal 0.5 "$out/$program.json")
done

echo
echo "Machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'))," \
     "load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/tools/brazzly-ratio-table" "${table_args[@]}"
if [ ${#others[@]} -eq 0 ]; then
  echo "(no picture pipeline benchmark yet: no other benchmark under bench/ reports a ratio)"
fi
