#!/usr/bin/env bash
# Runs a built benchmark (a path below the build folder) with its arguments on a
# throwaway PostgreSQL cluster, as the test harness expects it. Run after a build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
program="$1"
shift
work="$(mktemp -d /tmp/vantorel-bench.XXXXXX)"
chmod 755 "$work"
trap 'stop_postgres "$work/pg"; rm -rf "$work"' EXIT
start_postgres "$work/pg"
QT_QPA_PLATFORM=offscreen "$build/$program" "$@" 2>/dev/null
