# Shared by scripts/test and scripts/run: configure and build, and a throwaway PostgreSQL cluster.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTOREL_BUILD_DIR:-$root/build}"
pgbin=/usr/lib/postgresql/15/bin

# ccache hits across clones in other folders: paths are hashed relative to the tree.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"

build_all() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"${VANTOREL_JOBS:-$(nproc)}"
}

free_port() {
  /usr/bin/python3.11 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Runs a PostgreSQL binary as the postgres user when we are root.
as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# start_postgres DIR: a fresh cluster in DIR on a free loopback port; sets PG_PORT.
start_postgres() {
  local dir="$1"
  mkdir -p "$dir/data" "$dir/sock"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres:postgres "$dir/data" "$dir/sock"; fi
  PG_PORT="$(free_port)"
  as_postgres "$pgbin/initdb" -D "$dir/data" -A trust -U postgres --no-sync -E UTF8 >"$dir/initdb.log" 2>&1
  as_postgres "$pgbin/pg_ctl" -D "$dir/data" -w -s -l "$dir/sock/postgres.log" \
    -o "-p $PG_PORT -k $dir/sock -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
    start
  export VANTOREL_PG_HOST=127.0.0.1 VANTOREL_PG_PORT="$PG_PORT" VANTOREL_PG_USER=postgres
}

stop_postgres() {
  local dir="$1"
  [ -f "$dir/data/postmaster.pid" ] && as_postgres "$pgbin/pg_ctl" -D "$dir/data" -w -s -m fast stop || true
}
