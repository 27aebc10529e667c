#!/usr/bin/env bash
# Builds and runs every benchmark that measures a figure against its goal
# (most against a baseline measured in the same run), and prints them in
# one table with the machine's core count and load:
#
#   - frame pacing along a 500-recipe list tour against brazzly-server
#     (app-work p99, frames over 16.7 ms), memory over 200 recipes, start-up
#     against curl, answers read into records against nlohmann and simdjson
#     (bench/e2e);
#   - the shopping list at 1,000 rows (bench/lists/ShoppingBench.cpp);
#   - the picture pipeline against libjpeg-turbo + stb doing the same work
#     (DCT-scaled decode, a triangle filter: reported), and against the old
#     baseline that decodes at full size with stb's sRGB filter (goal 0.5x)
#     (bench/image);
#   - peak memory while twenty cells of 4096 x 4096 pictures show, and while
#     a 10,000-recipe list is scrolled to its end and back (goal 200 MB
#     each), against the same run's memory before the list opens
#     (bench/pictures);
#   - a 5,000-ingredient recipe stored in one batch, against the same
#     statements through SQLite's C API (bench/store);
#   - one search of 150,000 words, against reading its text once, and a
#     20-word search of 35,000 made-up recipes through the index, against
#     the walk over every recipe (bench/server/SearchBench.cpp);
#   - text layout of a 1 MB word and of 1 MB of words, against the same at
#     10 KB (bench/ui/TextLayoutBench.cpp: linear layout makes it 100x).
#
#   bench/ratios.sh            build in build/ (BRAZZLY_BUILD_DIR names another)
#   JOBS=3 bench/ratios.sh     build with 3 jobs (all cores by default)
#
# Figures are what this machine gave in this run; nothing here fails on a
# missed goal. A goal "-" is only reported. The raw outputs stay in
# $build/bench/ratios/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BRAZZLY_BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "$jobs" --target bench_e2e bench_list_frames bench_lists bench_image bench_pictures bench_store bench_server_search \
  bench_make_catalogue bench_text_layout brazzly-ratio-table

out="$build/bench/ratios"
mkdir -p "$out"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
run() { # program name filter [flags...]
  local program=$1 name=$2 filter=$3
  shift 3
  echo "== $name ==" >&2
  "$build/bench/$program" --benchmark_filter="$filter" --benchmark_out="$out/$name.json" \
    --benchmark_out_format=json "$@" >&2 || echo "ratios: $name ended with an error" >&2
}

run e2e/bench_e2e e2e '.'
run e2e/bench_list_frames list_frames '.'
run lists/bench_lists shopping 'AddRecipe|Shopping'
run image/bench_image picture 'TurboStbBaseline|TurboStbFairBaseline|PicturePipeline' --benchmark_repetitions=5
run pictures/bench_pictures picture-memory '.'
run store/bench_store store 'OneBatch|ThroughTheCApi'
run server/bench_server_search search '150000|ReadTheText'
"$build/bench/server/bench_make_catalogue" 35000 "$out/catalogue-35000"
BRAZZLY_BENCH_CATALOGUE="$out/catalogue-35000" run server/bench_server_search search35000 '20Words'
run ui/bench_text_layout text 'BM_WrapText/./(10000|1000000)$'

echo
echo "Machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')), load average" \
     "$load_before before the run, $(cut -d' ' -f1-3 /proc/loadavg) after"
"$build/bench/tools/brazzly-ratio-table" \
  --figures "$out/e2e.json" \
  --figures "$out/list_frames.json" \
  --figures "$out/shopping.json" \
  --ratio "$out/picture.json" PicturePipeline TurboStbFairBaseline - \
    "picture 1024x768 -> 682x512 vs turbo+stb, same work" \
  --ratio "$out/picture.json" PicturePipeline TurboStbBaseline 0.5 \
    "picture 1024x768 -> 682x512 vs old baseline (full-size decode, sRGB filter)" \
  --figures "$out/picture-memory.json" \
  --time "$out/store.json" BM_StoreRecipeInOneBatch/5000 1000 "5,000 shopping rows in one batch" \
  --ratio "$out/store.json" BM_StoreRecipeInOneBatch/5000 BM_SameStatementsThroughTheCApi/5000 - \
    "5,000 shopping rows vs SQLite C API" \
  --time "$out/search.json" BM_SearchOf150000Words 1000 "search of 150,000 words" \
  --ratio "$out/search.json" BM_SearchOf150000Words BM_ReadTheTextOnce - \
    "search of 150,000 words vs reading it once" \
  --time "$out/search35000.json" BM_IndexOf20Words 2 "20-word search of 35,000 recipes" \
  --ratio "$out/search35000.json" BM_IndexOf20Words BM_ScanOf20Words - \
    "20-word search, index vs walking every recipe" \
  --time "$out/text.json" BM_WrapText/0/1000000 1000 "text layout: a 1 MB word" \
  --ratio "$out/text.json" BM_WrapText/0/1000000 BM_WrapText/0/10000 - \
    "text layout: a 1 MB word vs 10 KB (100x)" \
  --time "$out/text.json" BM_WrapText/1/1000000 1000 "text layout: 1 MB of words" \
  --ratio "$out/text.json" BM_WrapText/1/1000000 BM_WrapText/1/10000 - \
    "text layout: 1 MB of words vs 10 KB (100x)"
