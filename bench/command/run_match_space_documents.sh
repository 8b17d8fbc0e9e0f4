#!/usr/bin/env bash
# The space search procedure over 10,000 chunks (or the count given): a throwaway
# PostgreSQL cluster and the in-process devserver of command_match_space_documents.
exec "$(dirname "${BASH_SOURCE[0]}")/../run_on_postgres.sh" bench/command/command_match_space_documents "$@"
