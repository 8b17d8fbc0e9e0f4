#!/usr/bin/env bash
# The local run keeps the user's data: start (cluster + devserver, as
# scripts/run does), sign up and confirm, write a note and upload an avatar,
# stop, start again: the saved session, the note and the avatar are there and
# the keys are the same. The first run migrates as the devserver did before its
# stand-ins had a folder of their own, and the next runs do not migrate again.
# A program killed with -9 after it saved loses nothing.
# A second run of the same folder is refused while one holds it, and a
# devserver without a data folder leaves no temporary folder behind.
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
first_key="$DEVSERVER_ANON_KEY"; first_url="$DEVSERVER_URL"
"$client" signup "mina@example.com" "s3cret-pass" "$work/avatar.png" | grep -qx SAVED || fail "sign-up did not save"
"$client" note "첫 노트" | grep -qx SAVED || fail "the note was not saved"
[ "$(stat -c %a "$VANTOREL_DEV_DIR/devserver/jwt-secret")" = 600 ] || fail "the signing secret is not owner-only"
stop

# Second run: nothing is migrated again; same keys and address, the session restores, everything is there.
start
! grep 'applied migration' "$VANTOREL_DEV_DIR/devserver.log" || fail "a migration of the first run was applied again"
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
  sql="$(as_postgres psql -h 127.0.0.1 -p "$PG_PORT" -U postgres -Atc \
    "select count(*) || ' ' || min(local_run_mark) from public.notes; select count(*) from devserver.applied_migrations where name = '9990_local_run_mark.sql'" 9>&-)"
  [ "$sql" = "$(printf '2 kept\n1')" ] || fail "the added migration: $sql"
  report_has '"notes":["첫 노트","두 번째 노트"]'
  stop
done

# A devserver of its own run: its temporary folder goes with SIGTERM and SIGINT.
for signal in TERM INT; do
  mkdir -p "$work/tmp-$signal"
  start_kept_postgres "$VANTOREL_DEV_DIR/pg"
  TMPDIR="$work/tmp-$signal" "$devserver_bin" --port 0 --pg "host=127.0.0.1 port=$PG_PORT user=postgres dbname=postgres" \
    >"$work/standalone.out" 2>"$work/standalone.log" 9>&- &
  pid=$!
  for _ in $(seq 1 300); do grep -q '^DEVSERVER_ANON_KEY=' "$work/standalone.out" && break; sleep 0.1; done
  [ -n "$(ls "$work/tmp-$signal")" ] || fail "the standalone devserver made no temporary folder"
  kill -"$signal" "$pid"; wait "$pid" || true
  [ -z "$(ls "$work/tmp-$signal")" ] || fail "SIG$signal left $(ls "$work/tmp-$signal")"
  stop_postgres "$VANTOREL_DEV_DIR/pg"
done
echo "local run: data kept across runs"
