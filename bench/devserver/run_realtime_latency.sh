#!/usr/bin/env bash
# A realtime change from commit to subscriber: a throwaway PostgreSQL cluster and
# the in-process devserver of devserver_realtime_latency. Run after a build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
work="$(mktemp -d /tmp/vantorel-bench.XXXXXX)"
chmod 755 "$work"
trap 'stop_postgres "$work/pg"; rm -rf "$work"' EXIT
start_postgres "$work/pg"
QT_QPA_PLATFORM=offscreen "$build/bench/devserver/devserver_realtime_latency" 2>/dev/null
