#!/usr/bin/env bash
# The local run keeps the user's data: start (cluster + devserver, as
# scripts/run does), sign up and confirm, write a note and upload an avatar,
# stop, start again: the saved session, the note and the avatar are there and
# the keys are the same. The first run migrates as the devserver did before its
# stand-ins had a folder of their own, and the next runs do not migrate again.
# A program killed with -9 after it saved loses nothing.
# A second run of the same folder is refused while one holds it, and a
# devserver without a data folder leaves no temporary folder behind.
# The clusters (this run's throwaway one, and the kept one, converted from
# the form earlier runs left: trust, on the loopback address) listen on no
# TCP port, take only scram-sha-256 with their password file, and let no
# other local account reach their socket.
set -euo pipefail
client="$1"
devserver_bin="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

work="$(mktemp -d /tmp/vantorel-local-run.XXXXXX)"
chmod 755 "$work"
export VANTOREL_DEV_DIR="$work/dev" VANTOREL_SECURE_STORAGE=file
export XDG_DATA_HOME="$work/app-data" XDG_CONFIG_HOME="$work/app-config"
mkdir -p "$VANTOREL_DEV_DIR"
hung=""
finish() {
  [ -n "$hung" ] && kill -9 "$hung" 2>/dev/null || true
  stop_local_devserver "$VANTOREL_DEV_DIR"
  stop_postgres "$VANTOREL_DEV_DIR/pg"
  rm -rf "$work"
}
trap finish EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# cluster_is_closed SOCKET-FOLDER PASSFILE: the rules every cluster keeps.
cluster_is_closed() {
  local sock="$1" passfile="$2" out
  local psql=(/usr/bin/psql -X -w -h "$sock" -p "$PG_PORT" -U postgres -d postgres -Atc)
  [ "$(stat -c %a "$sock")" = 700 ] || fail "the socket folder $sock is $(stat -c %a "$sock"), not owner-only"
  [ "$(stat -c %a "$passfile")" = 600 ] || fail "the password file is $(stat -c %a "$passfile"), not owner-only"
  out="$(PGPASSFILE="$passfile" "${psql[@]}" "select current_setting('listen_addresses') = '',
      (select rolpassword like 'SCRAM-SHA-256\$%' from pg_authid where rolname = 'postgres'),
      (select bool_and(type = 'local' and auth_method = 'scram-sha-256') from pg_hba_file_rules)" 9>&-)" ||
    fail "the password file does not open the cluster"
  [ "$out" = "t|t|t" ] || fail "the cluster listens on TCP, keeps no SCRAM password or accepts more than scram-sha-256: $out"
  PGPASSFILE=/dev/null "${psql[@]}" "select 1" >/dev/null 2>&1 9>&- && fail "the cluster let postgres in without the password"
  if [ "$(id -u)" -eq 0 ]; then
    # Another local account: not even the password would help it, it cannot reach the socket.
    local password
    password="$(cut -d: -f5- "$passfile")"
    out="$(runuser -u nobody -- env PGPASSWORD="$password" "${psql[@]}" "select 1" 2>&1 9>&-)" &&
      fail "another local account got in: $out"
    [[ "$out" == *"Permission denied"* ]] || fail "another local account was refused for another reason: $out"
    runuser -u nobody -- cat "$passfile" >/dev/null 2>&1 9>&- && fail "another local account reads the password file"
  else
    echo "local run: not root, so no other account to try the cluster with"
  fi
  return 0
}

# The throwaway cluster this test runs under (scripts/test's).
if [ -n "${VANTOREL_PG_HOST:-}" ]; then
  cluster_is_closed "$VANTOREL_PG_HOST" "$VANTOREL_PG_PASSFILE"
fi

# The form an earlier run left the kept cluster in: trust, on the loopback
# address, a socket folder anyone may enter. It holds a row of its own.
old_cluster="$VANTOREL_DEV_DIR/pg"
mkdir -p "$old_cluster/data" "$old_cluster/sock"
if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$old_cluster/data" "$old_cluster/sock"; fi
chmod 755 "$old_cluster/sock"
as_postgres "$pgbin/initdb" -D "$old_cluster/data" -A trust -U postgres -E UTF8 --no-sync >/dev/null 2>&1
old_port="$(free_port)"
as_postgres "$pgbin/pg_ctl" -D "$old_cluster/data" -w -s -l "$old_cluster/sock/postgres.log" \
  -o "-p $old_port -k $old_cluster/sock -c listen_addresses=127.0.0.1" start
as_postgres /usr/bin/psql -X -q -h 127.0.0.1 -p "$old_port" -U postgres -d postgres \
  -c "create table public.kept_from_before (x text); insert into public.kept_from_before values ('earlier run')"
as_postgres "$pgbin/pg_ctl" -D "$old_cluster/data" -w -s -m fast stop

start() {
  start_kept_postgres "$VANTOREL_DEV_DIR/pg"
  start_local_devserver "$VANTOREL_DEV_DIR" "$@"
  export SUPABASE_URL="$DEVSERVER_URL" SUPABASE_ANON_KEY="$DEVSERVER_ANON_KEY" \
    DEVSERVER_SERVICE_KEY="$DEVSERVER_SERVICE_KEY" RELEASE_SITE_BASE_URL="$SITE_URL"
}
stop() {
  stop_local_devserver "$VANTOREL_DEV_DIR"
  stop_postgres "$VANTOREL_DEV_DIR/pg"
}
report_has() { # report_has JSON-FRAGMENT...
  local report; report="$("$client" report)" || fail "no report after a restart"
  for part in "$@"; do
    [[ "$report" == *"$part"* ]] || fail "the report lacks $part: $report"
  done
}

printf '\x89PNG\r\n\x1a\n-avatar-bytes-' >"$work/avatar.png"
avatar_sha1="$(sha1sum "$work/avatar.png" | cut -d' ' -f1)"

# First run, migrated as the devserver did while its stand-ins lay among the
# project's migrations: every file in one folder.
mkdir "$work/one-folder"
cp "$root/devserver/platform/"*.sql "$root/supabase/migrations/"*.sql "$work/one-folder/"
lock_local_dev "$VANTOREL_DEV_DIR" || fail "the first run did not get the lock"
( lock_local_dev "$VANTOREL_DEV_DIR" ) 2>/dev/null && fail "a second run got the folder's lock"
start --migrations "$work/one-folder"
# Converted at this start: the earlier row is there, the rules hold.
[ "$(pg_psql "$old_cluster" -Atc "select x from public.kept_from_before" 9>&-)" = "earlier run" ] ||
  fail "the earlier cluster's data did not survive the conversion"
cluster_is_closed "$old_cluster/sock" "$(pg_passfile "$old_cluster")"
converted_password="$(cat "$(pg_passfile "$old_cluster")")"
first_key="$DEVSERVER_ANON_KEY"; first_url="$DEVSERVER_URL"
"$client" signup "mina@example.com" "s3cret-pass" "$work/avatar.png" | grep -qx SAVED || fail "sign-up did not save"
"$client" note "첫 노트" | grep -qx SAVED || fail "the note was not saved"
[ "$(stat -c %a "$VANTOREL_DEV_DIR/devserver/jwt-secret")" = 600 ] || fail "the signing secret is not owner-only"
stop

# Second run: nothing is migrated again; same keys and address, the session restores, everything is there.
start
! grep 'applied migration' "$VANTOREL_DEV_DIR/devserver.log" || fail "a migration of the first run was applied again"
[ "$(cat "$(pg_passfile "$old_cluster")")" = "$converted_password" ] || fail "the cluster's password changed between runs"
[ "$DEVSERVER_ANON_KEY" = "$first_key" ] || fail "the anon key changed between runs"
[ "$DEVSERVER_URL" = "$first_url" ] || fail "the address changed between runs"
report_has '"email":"mina@example.com"' '"notes":["첫 노트"]' "\"avatar_sha1\":\"$avatar_sha1\""

# The program killed with -9 right after it saved: nothing saved is lost.
"$client" note "두 번째 노트" --hang >"$work/hung.out" &
hung=$!
for _ in $(seq 1 300); do grep -qx SAVED "$work/hung.out" && break; sleep 0.1; done
grep -qx SAVED "$work/hung.out" || fail "the second note was not saved"
kill -9 "$hung"; wait "$hung" 2>/dev/null || true; hung=""
stop
start
report_has '"notes":["첫 노트","두 번째 노트"]' "\"avatar_sha1\":\"$avatar_sha1\""
[ "$(ls "$VANTOREL_DEV_DIR/devserver")" = "$(printf 'jwt-secret\nstorage')" ] || fail "the data folder holds more than the secret and the objects"
stop

# A migration added since: it applies once at the next start, over the rows that are there.
cp -r "$root/supabase/migrations" "$work/migrations"
echo "alter table public.notes add column local_run_mark text not null default 'kept';" >"$work/migrations/9990_local_run_mark.sql"
for _ in 1 2; do
  start --migrations "$work/migrations"
  sql="$(pg_psql "$VANTOREL_DEV_DIR/pg" -Atc \
    "select count(*) || ' ' || min(local_run_mark) from public.notes; select count(*) from devserver.applied_migrations where name = '9990_local_run_mark.sql'" 9>&-)"
  [ "$sql" = "$(printf '2 kept\n1')" ] || fail "the added migration: $sql"
  report_has '"notes":["첫 노트","두 번째 노트"]'
  stop
done

# A devserver of its own run: its temporary folder goes with SIGTERM and SIGINT.
for signal in TERM INT; do
  mkdir -p "$work/tmp-$signal"
  start_kept_postgres "$VANTOREL_DEV_DIR/pg"
  TMPDIR="$work/tmp-$signal" "$devserver_bin" --port 0 --pg "$(pg_conninfo "$VANTOREL_DEV_DIR/pg")" \
    >"$work/standalone.out" 2>"$work/standalone.log" 9>&- &
  pid=$!
  for _ in $(seq 1 300); do grep -q '^DEVSERVER_ANON_KEY=' "$work/standalone.out" && break; sleep 0.1; done
  [ -n "$(ls "$work/tmp-$signal")" ] || fail "the standalone devserver made no temporary folder"
  kill -"$signal" "$pid"; wait "$pid" || true
  [ -z "$(ls "$work/tmp-$signal")" ] || fail "SIG$signal left $(ls "$work/tmp-$signal")"
  stop_postgres "$VANTOREL_DEV_DIR/pg"
done
echo "local run: data kept across runs"
