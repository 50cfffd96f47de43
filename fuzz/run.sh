#!/usr/bin/env bash
# Runs the fuzz targets of a build folder for a fixed time each, several at
# once, from their seed corpora, and reports each target's executions per
# second and coverage. A finding (crash, leak, overrun, undefined behaviour,
# a failed check, a unit slower than the per-input limit) fails the run and
# prints the reproducing input.
#
#   fuzz/run.sh BUILD_DIR [SECONDS_EACH] [PARALLEL] [TARGET...]
#
# New corpus entries go to a scratch folder, never into fuzz/corpus/, unless
# QVCON_FUZZ_KEEP is set to a folder (each target gets its subfolder there).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build folder with fuzz/fuzz_* programs}"
seconds="${2:-20}"
parallel="${3:-8}"
shift $(( $# < 3 ? $# : 3 ))

# Longest input per target: what the parser's caller can hand it, a little more.
max_len() {
  case "$1" in
    command_reply) echo 24000 ;;
    camera_vars|image_reply|ei_presets|sensor_modes|shutter_info|cine_states) echo 20100 ;;
    port_descriptors) echo 20600 ;;
    sim_bmp) echo 66000 ;;
    tengig_frames) echo 80000 ;;
    stg|stg_image) echo 24000 ;;
    discovery_reply) echo 10000 ;;
    base64|flash_reply) echo 12400 ;;
    camera_list) echo 9000 ;;
    simulated_pool|tone_curve|color_matrix) echo 8200 ;;
    dictionary_value) echo 1024 ;;
    *) echo 4096 ;;
  esac
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/fuzz_*; do [ -x "$bin" ] && targets+=("$(basename "$bin" | sed 's/^fuzz_//')"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qvcon-fuzz.XXXXXX")"
run_one() {
  local t="$1" bin="$build/fuzz/fuzz_$1"
  local corpus="${QVCON_FUZZ_KEEP:+$QVCON_FUZZ_KEEP/$1}"
  corpus="${corpus:-$work/corpus/$1}"
  mkdir -p "$corpus" "$work/artifacts/$1"
  local seeds=()
  [ -d "$here/corpus/$1" ] && seeds=("$here/corpus/$1")
  # The whole run is bounded too: a hang inside a unit is a finding, not a stuck CI.
  timeout -k 10 $(( seconds + 120 )) "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$work/artifacts/$1/" \
    "$corpus" "${seeds[@]}" >"$work/$1.log" 2>&1
  echo $? >"$work/$1.rc"
}
export -f run_one max_len
export build seconds work here

printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}'

failed=0
printf '\n%-18s %10s %10s %8s %8s\n' target runs exec/s cov ft
for t in "${targets[@]}"; do
  log="$work/$t.log"
  rc="$(cat "$work/$t.rc" 2>/dev/null || echo 99)"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  eps="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  ft="$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  printf '%-18s %10s %10s %8s %8s' "$t" "${runs:-?}" "${eps:-?}" "${cov:-?}" "${ft:-?}"
  if [ "$rc" != 0 ]; then
    failed=1
    printf '   FINDING (exit %s)\n' "$rc"
  else
    printf '\n'
  fi
done

for t in "${targets[@]}"; do
  [ "$(cat "$work/$t.rc" 2>/dev/null || echo 99)" = 0 ] && continue
  echo
  echo "==== fuzz_$t: finding ===="
  grep -E -A40 'ERROR|runtime error|FUZZ_CHECK|Test unit written|ALARM|timeout after' "$work/$t.log" | head -80
  for unit in "$work/artifacts/$t"/*; do
    [ -f "$unit" ] || continue
    echo "---- reproducing input $(basename "$unit") ($(stat -c %s "$unit") bytes), hex:"
    od -An -tx1 -v "$unit" | head -64
    echo "---- base64: $(base64 -w0 "$unit" | head -c 4000)"
    echo "---- reproduce: $build/fuzz/fuzz_$t <file holding these bytes>"
  done
done
[ -n "${QVCON_FUZZ_LOGS:-}" ] && mkdir -p "$QVCON_FUZZ_LOGS" && cp "$work"/*.log "$QVCON_FUZZ_LOGS"/
rm -rf "$work"
exit "$failed"
