#!/usr/bin/env bash
# Runs startup_bench on a throwaway PostgreSQL cluster under a virtual X display
# (the programs paint through xcb, as on a desktop). Run after a build.
#   bench/app/run_startup_bench.sh [rounds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
work="$(mktemp -d /tmp/vantorel-bench.XXXXXX)"
chmod 755 "$work"
trap 'stop_postgres "$work/pg"; rm -rf "$work"' EXIT
start_postgres "$work/pg"
unset WAYLAND_DISPLAY
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/app/startup_bench" "$@"
