#!/usr/bin/env bash
# One short fuzz run: FUZZER SEED_CORPUS SECONDS ARTIFACT_DIR [libFuzzer flags...]
# A fixed seed, a time budget, new inputs in a scratch folder (the seed corpus stays as
# it is), a crashing input saved in ARTIFACT_DIR. Exit status: libFuzzer's.
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3 artifacts=$4
shift 4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts"
dirs=("$scratch")
[ -d "$seeds" ] && dirs+=("$seeds")
exec "$fuzzer" -seed=1 -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$artifacts/$(basename "$fuzzer")-" -print_final_stats=1 "$@" "${dirs[@]}"
