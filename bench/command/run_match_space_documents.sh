#!/usr/bin/env bash
# The space search procedure over 10,000 chunks: a throwaway PostgreSQL cluster
# and the in-process devserver of command_match_space_documents. Run after a build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
work="$(mktemp -d /tmp/vantorel-bench.XXXXXX)"
chmod 755 "$work"
trap 'stop_postgres "$work/pg"; rm -rf "$work"' EXIT
start_postgres "$work/pg"
QT_QPA_PLATFORM=offscreen "$build/bench/command/command_match_space_documents" "$@" 2>/dev/null
