# Sourced by the build scripts: `phase NAME COMMAND...` runs COMMAND and says how long it took, and
# `phase_summary` lists every phase with its time.

phase_lines=()

phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  local took=$((SECONDS - start))
  phase_lines+=("$(printf '%-28s %4d min %02d s' "$name" $((took / 60)) $((took % 60)))")
  echo "== ${phase_lines[-1]}" >&2
}

phase_summary() {
  echo "== $1, time per phase:" >&2
  printf '   %s\n' "${phase_lines[@]}" >&2
}
