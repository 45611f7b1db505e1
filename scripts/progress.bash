# Sourced by the setup scripts. `with_progress [--log FILE] WHAT COMMAND...` runs
# COMMAND (its output into FILE when given) and, while it runs, says on stderr every
# QUILMO_PROGRESS_INTERVAL seconds (10) that WHAT is still going: apt's downloads
# and npm's installs print nothing for minutes.
with_progress() {
  local log="" what rc=0 ticker started
  if [ "$1" = --log ]; then
    log=$2
    shift 2
  fi
  what=$1
  shift
  started=$(date +%s)
  (
    trap 'exit 0' TERM
    while sleep "${QUILMO_PROGRESS_INTERVAL:-10}"; do
      echo "$what: still working ($(($(date +%s) - started)) s)" >&2
    done
  ) &
  ticker=$!
  if [ -n "$log" ]; then
    "$@" >"$log" 2>&1 || rc=$?
  else
    "$@" || rc=$?
  fi
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  return $rc
}
