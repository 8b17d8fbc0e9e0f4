# Shared by the scripts: configure and build, Debian packages, and the PostgreSQL clusters.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTOREL_BUILD_DIR:-$root/build}"
pgbin=/usr/lib/postgresql/15/bin

# ccache hits across clones in other folders: paths are hashed relative to the tree.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"

# build_targets [TARGET...]: configures and builds the targets named (all without any).
build_targets() {
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"${VANTOREL_JOBS:-$(nproc)}" "${targets[@]}"
}

build_all() { build_targets; }

# apt_install PACKAGE...: installs Debian packages, with sudo unless we are root.
apt_install() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}

free_port() {
  /usr/bin/python3.11 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Runs a PostgreSQL binary as the postgres user when we are root.
as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# ---- The clusters ----
# A cluster in DIR has its data in DIR/data and its socket and log in
# DIR/sock, both folders only the cluster's owner can enter (postgres when we
# are root: root itself enters any folder, no other account does). It has no
# TCP listener, and every connection signs in with scram-sha-256 as postgres,
# whose password is generated once into DIR/data/vantorel.pgpass, a libpq
# password file (0600) that the devserver and the tests are pointed at.

# The socket's name is .s.PGSQL.<port> in the cluster's own folder: no two clusters meet.
PG_PORT=5432

pg_passfile() { echo "$1/data/vantorel.pgpass"; }

# pg_conninfo DIR [DBNAME]: the libpq connection string of the cluster in DIR.
pg_conninfo() { echo "host=$1/sock port=$PG_PORT user=postgres dbname=${2:-postgres} passfile=$(pg_passfile "$1")"; }

# pg_psql DIR [PSQL-ARGUMENT...]: psql as postgres on the cluster in DIR.
pg_psql() {
  local dir="$1"
  shift
  PGPASSFILE="$(pg_passfile "$dir")" /usr/bin/psql -X -h "$dir/sock" -p "$PG_PORT" -U postgres "$@"
}

# pg_export_env DIR: the VANTOREL_PG_* variables the tests' harness reads.
pg_export_env() {
  export VANTOREL_PG_HOST="$1/sock" VANTOREL_PG_PORT="$PG_PORT" VANTOREL_PG_USER=postgres \
    VANTOREL_PG_PASSFILE="$(pg_passfile "$1")"
}

# as_postgres_write FILE: stdin into FILE, owner-only, written as the cluster's owner.
as_postgres_write() {
  as_postgres sh -c 'umask 077; cat >"$1"' sh "$1" 9>&-
}

new_pg_password() {
  /usr/bin/python3.11 -c 'import secrets; print(secrets.token_urlsafe(32))'
}

# pg_folders DIR: DIR/data and DIR/sock, the cluster owner's alone (0700).
pg_folders() {
  local dir="$1"
  mkdir -p "$dir/data" "$dir/sock"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir/data" "$dir/sock"; fi
  chmod 700 "$dir/data" "$dir/sock"
}

# pg_init DIR [INITDB-OPTION...]: a new cluster whose superuser has a new password.
pg_init() {
  local dir="$1" password
  shift
  password="$(new_pg_password)"
  printf '%s\n' "$password" | as_postgres_write "$dir/sock/initdb.pw"
  as_postgres "$pgbin/initdb" -D "$dir/data" -A scram-sha-256 --pwfile="$dir/sock/initdb.pw" -U postgres -E UTF8 "$@" \
    >"$dir/initdb.log" 2>&1 9>&- || { rm -f "$dir/sock/initdb.pw"; cat "$dir/initdb.log" >&2; return 1; }
  rm -f "$dir/sock/initdb.pw"
  printf '*:*:*:postgres:%s\n' "$password" | as_postgres_write "$(pg_passfile "$dir")"
}

# pg_secure DIR: brings a stopped cluster to the rules above. A cluster of an
# earlier run (made with trust, listening on the loopback address) is converted:
# postgres gets a password (set in single-user mode, so no server runs before
# the rules do) and its data stays as it is. Client authentication is rewritten
# every time: local connections by scram-sha-256, nothing else.
pg_secure() {
  local dir="$1" password
  pg_folders "$dir"
  if [ ! -s "$(pg_passfile "$dir")" ]; then
    password="$(new_pg_password)"
    printf "ALTER ROLE postgres PASSWORD '%s';\n" "$password" |
      as_postgres "$pgbin/postgres" --single -D "$dir/data" -c password_encryption=scram-sha-256 postgres \
        >"$dir/sock/convert.log" 2>&1 9>&- || { cat "$dir/sock/convert.log" >&2; return 1; }
    rm -f "$dir/sock/convert.log"
    printf '*:*:*:postgres:%s\n' "$password" | as_postgres_write "$(pg_passfile "$dir")"
  fi
  printf '# Written by scripts/lib.sh at every start: the socket only, scram-sha-256 only.\nlocal all all scram-sha-256\n' |
    as_postgres_write "$dir/data/pg_hba.conf"
}

# pg_start DIR [SERVER-OPTION...]: starts the cluster in DIR; it keeps no lock of the caller's (fd 9).
pg_start() {
  local dir="$1"
  shift
  as_postgres "$pgbin/pg_ctl" -D "$dir/data" -w -s -l "$dir/sock/postgres.log" \
    -o "-p $PG_PORT -k $dir/sock -c listen_addresses='' -c unix_socket_permissions=0700 -c max_connections=300 $*" start 9>&-
}

# start_postgres DIR: a fresh throwaway cluster in DIR (fsync off); sets the VANTOREL_PG_* variables.
start_postgres() {
  local dir="$1"
  pg_folders "$dir"
  pg_init "$dir" --no-sync
  pg_secure "$dir"
  pg_start "$dir" -c fsync=off -c synchronous_commit=off -c full_page_writes=off
  pg_export_env "$dir"
}

stop_postgres() {
  local dir="$1"
  [ -f "$dir/data/postmaster.pid" ] && as_postgres "$pgbin/pg_ctl" -D "$dir/data" -w -s -m fast stop || true
}

# ---- The local run's lasting data (scripts/run; tests/scripts drive the same pieces) ----

# The folder of the local run's data: the cluster (pg/), the devserver's
# secret and objects (devserver/), its port and logs. As root the cluster runs
# as postgres, which cannot enter root's home: the folder is under /var/lib.
local_dev_dir() {
  if [ -n "${VANTOREL_DEV_DIR:-}" ]; then echo "$VANTOREL_DEV_DIR"
  elif [ "$(id -u)" -eq 0 ]; then echo /var/lib/vantorel-dev
  else echo "${XDG_DATA_HOME:-$HOME/.local/share}/vantorel-dev"; fi
}

# lock_local_dev DIR: takes the folder's lock on fd 9 for this shell, or fails
# when another run holds it. Children started with 9>&- do not keep it.
lock_local_dev() {
  exec 9>"$1/run.lock"
  flock -n 9
}

# start_kept_postgres DIR: the cluster in DIR, made on first use and reused
# after (one of an earlier run converted, see pg_secure); one left running by
# a run that was killed is stopped first. Durable settings (fsync on).
start_kept_postgres() {
  local dir="$1"
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chmod 755 "$dir"; fi
  pg_folders "$dir"
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    pg_init "$dir"
  fi
  if as_postgres "$pgbin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1 9>&-; then
    as_postgres "$pgbin/pg_ctl" -D "$dir/data" -w -s -m fast stop 9>&- || true
  fi
  pg_secure "$dir"
  pg_start "$dir"
}

# port_is_free PORT
port_is_free() {
  /usr/bin/python3.11 -c 'import socket,sys; s=socket.socket(); s.bind(("127.0.0.1",int(sys.argv[1])))' "$1" 2>/dev/null
}

# start_local_devserver DEV [DEVSERVER-OPTION...]: the devserver over the kept cluster DEV/pg, with its data
# folder, on the port of earlier runs when it is free (stored addresses such as
# avatars name it). Sets DEVSERVER_PID, DEVSERVER_URL, DEVSERVER_ANON_KEY,
# DEVSERVER_SERVICE_KEY and SITE_URL (the devserver also stands in for the
# release site, so links and the update feed stay on this machine).
start_local_devserver() {
  local dev="$1" port lines="$1/devserver.log"
  shift
  # One left running by a run that was killed holds the port: it ends first.
  local old
  old="$(cat "$dev/devserver.pid" 2>/dev/null || true)"
  if [ -n "$old" ] && [ "$(readlink "/proc/$old/exe" 2>/dev/null)" = "$(readlink -f "$build/devserver/devserver")" ]; then
    kill "$old" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$old" 2>/dev/null || break; sleep 0.1; done
  fi
  port="$(cat "$dev/devserver.port" 2>/dev/null || echo 54321)"
  if ! port_is_free "$port"; then port="$(free_port)"; fi
  echo "$port" >"$dev/devserver.port"
  SITE_URL="http://127.0.0.1:$port"
  ( umask 077; : >"$lines" )
  # Its output, the keys first and then its log, stays owner-only (the data
  # folder beside it holds the secret the keys are made from).
  "$build/devserver/devserver" --port "$port" --site-url "$SITE_URL" --data-dir "$dev/devserver" \
    --pg "$(pg_conninfo "$dev/pg")" "$@" >>"$lines" 2>&1 9>&- &
  DEVSERVER_PID=$!
  echo "$DEVSERVER_PID" >"$dev/devserver.pid"
  for _ in $(seq 1 300); do
    grep -q '^DEVSERVER_SERVICE_KEY=' "$lines" && break
    kill -0 "$DEVSERVER_PID" 2>/dev/null || { cat "$lines" >&2; return 1; }
    sleep 0.1
  done
  DEVSERVER_URL="$(sed -n 's/^DEVSERVER_URL=//p' "$lines")"
  DEVSERVER_ANON_KEY="$(sed -n 's/^DEVSERVER_ANON_KEY=//p' "$lines")"
  DEVSERVER_SERVICE_KEY="$(sed -n 's/^DEVSERVER_SERVICE_KEY=//p' "$lines")"
  [ -n "$DEVSERVER_URL" ] && [ -n "$DEVSERVER_ANON_KEY" ] || { echo "[run] the devserver did not start" >&2; return 1; }
}

# stop_local_devserver [DEV]: ends it with SIGTERM (it removes what belongs to
# the run) and waits.
stop_local_devserver() {
  if [ -n "${DEVSERVER_PID:-}" ]; then
    kill "$DEVSERVER_PID" 2>/dev/null || true
    wait "$DEVSERVER_PID" 2>/dev/null || true
    DEVSERVER_PID=""
  fi
  if [ -n "${1:-}" ]; then rm -f "$1/devserver.pid"; fi
}

# write_app_env FILE: the environment asset pointing the application at the
# devserver; the other keys of the tree's own assets/.env (GOOGLE_CLIENT_ID, ...) are kept.
write_app_env() {
  local env_file="$1"
  mkdir -p "$(dirname "$env_file")"
  (
    umask 077
    { [ -f "$root/assets/.env" ] && grep -v -E '^[[:space:]]*(export[[:space:]]+)?(SUPABASE_URL|SUPABASE_ANON_KEY|RELEASE_SITE_BASE_URL)=' "$root/assets/.env" || true
      printf 'SUPABASE_URL=%s\nSUPABASE_ANON_KEY=%s\nRELEASE_SITE_BASE_URL=%s\n' "$DEVSERVER_URL" "$DEVSERVER_ANON_KEY" "$SITE_URL"; } >"$env_file"
  )
}
