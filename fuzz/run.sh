#!/usr/bin/env bash
# fuzz/run.sh BUILD SECONDS [JOBS]: runs the port's fuzz target of a TORVIK_FUZZ build
# folder for SECONDS with JOBS processes (1 unless given). Working corpus, crashes and
# the decoder sequences land in BUILD/fuzz-work; the seeds in fuzz/corpus/port stay as
# they are.
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="$2"
jobs="${3:-1}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$build/fuzz-work"
mkdir -p "$work/corpus" "$work/crashes" "$work/sequences"
export QT_QPA_PLATFORM=offscreen
# Sequences in memory (a file system that fills up would fault the mapped writes);
# copied beside the crashes when the run ends.
shm="/dev/shm/torvik-fuzz-$(basename "$build")"
mkdir -p "$shm"
export TORVIK_SEQUENCE_DIR="$shm"
export ASAN_OPTIONS="handle_abort=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$here/../cmake/tsan.supp:halt_on_error=1:die_after_fork=0"
cd "$work"
echo "start $(date -u +%FT%TZ) seconds=$seconds jobs=$jobs" >> "$work/runs.txt"
# Separate processes rather than libFuzzer's jobs: its job threads trip the race
# detector themselves. Each stops at its first crash.
pids=()
for ((i = 0; i < jobs; ++i)); do
  # The race detector of this clang cannot map its shadow in a randomised address space.
  setarch -R "$build/Torvik/fuzz_port" -max_total_time="$seconds" -artifact_prefix="$work/crashes/" \
    -max_len=65536 -timeout=60 -rss_limit_mb=4096 "$work/corpus" "$here/corpus/port" > "$work/fuzz-$i.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=$?
done
# Sequences are kept when something crashed, and only their written part.
ls "$work"/crashes/* > /dev/null 2>&1 || rm -f "$shm"/decoder-sequence.*
for f in "$shm"/decoder-sequence.*; do
  [ -f "$f" ] || continue
  python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
used = struct.unpack("<Q", data[8:16])[0]
open(sys.argv[2], "wb").write(data[:16 + used])
' "$f" "$work/sequences/$(basename "$f")" && rm -f "$f"
done
echo "end $(date -u +%FT%TZ) status=$status" >> "$work/runs.txt"
exit $status
