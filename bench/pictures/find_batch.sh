# Sourced by the picture benchmarks (needs $root): sets $batch to the batch
# command, $TAVOLEN_BATCH or the one in build/, and stops when there is none.
batch=${TAVOLEN_BATCH:-}
if [ -z "$batch" ]; then
  for c in "$root/build/tavolen-batch" "$root/build/src/app/tavolen-batch"; do
    [ -x "$c" ] && batch=$c && break
  done
fi
[ -x "${batch:-}" ] || { echo "tavolen-batch not found (build it, or set TAVOLEN_BATCH)" >&2; exit 1; }
