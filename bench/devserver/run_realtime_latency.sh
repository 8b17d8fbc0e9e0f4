#!/usr/bin/env bash
# A realtime change from commit to subscriber: a throwaway PostgreSQL cluster and
# the in-process devserver of devserver_realtime_latency. Run after a build.
exec "$(dirname "${BASH_SOURCE[0]}")/../run_on_postgres.sh" bench/devserver/devserver_realtime_latency "$@"
