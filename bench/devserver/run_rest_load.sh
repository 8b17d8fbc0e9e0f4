#!/usr/bin/env bash
# Select by id through a running devserver as a signed-in user: a throwaway
# PostgreSQL cluster, the devserver on it, a table of 1,000 rows of which the
# user's own are visible to them alone (row security), then the load loop at 1
# and at 8 clients. Afterwards the server's statement log of one request
# shows what it sent (the same data folder keeps the token valid).
# Run after a build: bench/devserver/run_rest_load.sh [seconds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
seconds="${1:-5}"

work="$(mktemp -d /tmp/vantorel-bench.XXXXXX)"
chmod 755 "$work"
devserver_pid=""
cleanup() {
  if [ -n "$devserver_pid" ]; then kill "$devserver_pid" 2>/dev/null || true; wait "$devserver_pid" 2>/dev/null || true; fi
  stop_postgres "$work/pg"
  rm -rf "$work"
}
trap cleanup EXIT
start_postgres "$work/pg"
psql=(pg_psql "$work/pg" -q)
"${psql[@]}" -d postgres -c "CREATE DATABASE bench"

port="$(free_port)"
"$build/devserver/devserver" --port "$port" --data-dir "$work/data" --auto-confirm --pg "$(pg_conninfo "$work/pg" bench)" \
  >"$work/devserver.out" 2>"$work/devserver.log" &
devserver_pid=$!
for _ in $(seq 1 300); do
  grep -q '^DEVSERVER_ANON_KEY=' "$work/devserver.out" && break
  kill -0 "$devserver_pid" 2>/dev/null || { cat "$work/devserver.log" >&2; exit 1; }
  sleep 0.1
done
key="$(sed -n 's/^DEVSERVER_ANON_KEY=//p' "$work/devserver.out")"

# A signed-in user: the access token of a sign-up (confirmed at once).
sign_up() {
  curl -sf "http://127.0.0.1:$port/auth/v1/signup" -H "apikey: $key" -H 'Content-Type: application/json' \
    -d '{"email":"load@example.com","password":"load-password-123"}'
}
session="$(sign_up)"
token="$(jq -r .access_token <<<"$session")"
user_id="$(jq -r .user.id <<<"$session")"

# Every other row is the user's; the rest belong to someone else and stay hidden.
"${psql[@]}" -d bench -v user_id="$user_id" <<'SQL'
CREATE TABLE public.bench_items (id int PRIMARY KEY, owner uuid NOT NULL, title text NOT NULL, body text NOT NULL);
INSERT INTO public.bench_items
  SELECT i, CASE WHEN i % 2 = 0 THEN :'user_id'::uuid ELSE gen_random_uuid() END, 'item ' || i, repeat('x', 200)
    FROM generate_series(1, 1000) AS i;
ALTER TABLE public.bench_items ENABLE ROW LEVEL SECURITY;
CREATE POLICY bench_read ON public.bench_items FOR SELECT TO authenticated USING (owner = auth.uid());
GRANT SELECT ON public.bench_items TO authenticated;
SQL

path="/rest/v1/bench_items?select=id,title,body&id=eq.500"
load() { "$build/bench/devserver/devserver_rest_load" "$port" "$path" "$key" "$token" "$@"; }
# The row is the user's: the answer holds it (a policy that hid it would make the load measure nothing).
curl -sf "http://127.0.0.1:$port$path" -H "apikey: $key" -H "Authorization: Bearer $token" | jq -e 'length == 1' >/dev/null \
  || { echo "the signed-in user does not see their row" >&2; exit 1; }
load 1 1 >/dev/null # warm-up
[ -n "${PERF_DEVSERVER:-}" ] && { perf record -g -o "$PERF_DEVSERVER" -p "$devserver_pid" -- sleep "$seconds" >/dev/null 2>&1 & }
for clients in 1 8; do
  load "$clients" "$seconds"
done

# One request with every statement logged: all of them went out in one pipeline.
"${psql[@]}" -d bench -c "ALTER DATABASE bench SET log_statement = 'all'"
kill "$devserver_pid"; wait "$devserver_pid" 2>/dev/null || true
"$build/devserver/devserver" --port "$port" --data-dir "$work/data" --auto-confirm --no-migrations --pg "$(pg_conninfo "$work/pg" bench)" \
  >"$work/devserver.out" 2>"$work/devserver.log" &
devserver_pid=$!
for _ in $(seq 1 300); do grep -q '^DEVSERVER_ANON_KEY=' "$work/devserver.out" && break; sleep 0.1; done
key="$(sed -n 's/^DEVSERVER_ANON_KEY=//p' "$work/devserver.out")"
load 1 0.2 >/dev/null
log="$work/pg/sock/postgres.log"
: >"$log.cut"
load 1 0 >/dev/null
sleep 0.2
echo "--- statement log of the last request:"
grep -E 'LOG:  (statement|execute)' "$log" | tail -4
