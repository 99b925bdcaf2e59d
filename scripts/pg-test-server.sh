#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests and the demo: a cluster of its own in DIR,
# reachable over a Unix socket only (no TCP at all), every local user trusted as the
# superuser "postgres". Only the owner of the socket folder (and root) can reach the
# socket, which is what keeps that trust local to this user.
#
#   pg-test-server.sh start [--shared] DIR   makes and starts the server, or finds it
#                                            running; prints its conninfo
#   pg-test-server.sh stop [--shared] DIR    stops it and removes the cluster
#   pg-test-server.sh conninfo DIR           the conninfo, whether it runs or not
#   pg-test-server.sh env DIR                starts it and prints a line for eval:
#                                            export FINORA_TEST_PG='...'
#
# --shared is for ctest, which starts and stops the server of a build folder around every
# run: the calling process holds the server, and stop leaves it running while another
# holder still lives (two test runs in one build folder at the same time).
#
# The socket folder and port follow from DIR alone, so that the build can name the
# conninfo before the server runs. As root the server runs as the user postgres.
set -euo pipefail

prog=pg-test-server

die() {
  echo "$prog: $*" >&2
  exit 1
}

usage() {
  echo "usage: $prog start|stop [--shared] DIR | conninfo DIR | env DIR" >&2
  exit 2
}

command=${1:-}
[ $# -ge 1 ] && shift
shared=false
if [ "${1:-}" = --shared ]; then
  shared=true
  shift
fi
[ $# -eq 1 ] && [ -n "$1" ] || usage

dir=$(realpath -m -- "$1")
key=$(printf '%s' "$dir" | sha256sum | cut -c1-12)
port=$((20000 + 0x${key:0:8} % 20000))
marker="$dir/.pg-test-server"

# The socket lives in DIR when its whole path stays well inside the 107 bytes a Unix
# socket name may have and DIR needs no quoting in a conninfo or the server's settings;
# else in a short folder of its own in /tmp.
socket_dir="$dir/socket"
if [ $((${#socket_dir} + 16)) -gt 100 ] || [[ ! $socket_dir =~ ^[A-Za-z0-9/._+-]+$ ]]; then
  socket_dir="/tmp/fpg-$key"
fi
conninfo="host=$socket_dir port=$port user=postgres dbname=postgres"

if [ "$(id -u)" -eq 0 ]; then
  server_user=postgres
else
  server_user=$(id -un)
fi

# The server programs refuse to run as root: run them as postgres then. From / so that
# a working folder closed to postgres draws no warnings.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

give_to_server() {
  if [ "$(id -u)" -eq 0 ]; then
    chown -R postgres: "$@"
  fi
}

find_bindir() {
  local candidates=() d
  if command -v pg_config >/dev/null 2>&1; then
    candidates+=("$(pg_config --bindir)")
  fi
  while IFS= read -r d; do
    candidates+=("$d")
  done < <(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r)
  for d in "${candidates[@]}"; do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then
      bindir=$d
      return
    fi
  done
  die "no PostgreSQL server programs (initdb, pg_ctl) in \`pg_config --bindir\` or /usr/lib/postgresql/*/bin; scripts/install-deps.sh installs them (package postgresql)"
}

running() {
  [ -f "$dir/data/PG_VERSION" ] && as_server "$bindir/pg_ctl" status -D "$dir/data" >/dev/null 2>&1
}

# Running, and answering on its socket: a server killed while nothing reaps it still has
# a process, but takes no connections.
serving() {
  running || return 1
  [ ! -x "$bindir/pg_isready" ] || "$bindir/pg_isready" -q -h "$socket_dir" -p "$port" -U postgres -d postgres -t 5
}

lock() {
  exec 9>>"$dir/.lock"
  flock 9
}

holders_alive() {
  local f pid alive=()
  for f in "$dir/holders"/*; do
    [ -e "$f" ] || continue
    pid=${f##*/}
    if kill -0 "$pid" 2>/dev/null; then
      alive+=("$pid")
    else
      rm -f "$f"
    fi
  done
  echo "${alive[*]}"
}

hold() {
  if $shared; then
    mkdir -p "$dir/holders"
    : >"$dir/holders/$PPID"
  fi
}

# The socket folder in /tmp has a name anyone can foresee: use it only when it is a real
# folder that we (or, as root, postgres) own, and keep it closed to everyone else.
socket_dir_ours() {
  [ -d "$socket_dir" ] && [ ! -L "$socket_dir" ] || return 1
  local owner
  owner=$(stat -c %U "$socket_dir")
  [ "$owner" = "$(id -un)" ] || [ "$owner" = "$server_user" ]
}

make_socket_dir() {
  if [ "$socket_dir" = "$dir/socket" ]; then
    mkdir -p "$socket_dir"
  else
    mkdir -m 700 "$socket_dir" 2>/dev/null || true
    socket_dir_ours ||
      die "$socket_dir is not a folder of ours (owned by someone else, or not a folder); remove it or use a shorter DIR"
  fi
  chmod 700 "$socket_dir"
  give_to_server "$socket_dir"
}

# Everything start made, and DIR itself when nothing else is left in it.
remove_cluster() {
  rm -rf "$dir/data" "$dir/server.log" "$dir/initdb.log" "$dir/conninfo" "$dir/holders"
  if [ "$socket_dir" = "$dir/socket" ]; then
    rm -rf "$socket_dir"
  elif socket_dir_ours; then
    rm -f "$socket_dir"/.s.PGSQL.*
    rmdir "$socket_dir" 2>/dev/null || true
  fi
}

server_failed() {
  echo "$prog: $1; the end of $2:" >&2
  tail -n 40 "$2" >&2 || true
  exit 1
}

start() {
  find_bindir
  mkdir -p "$dir"
  if [ ! -f "$marker" ] && [ -n "$(ls -A "$dir")" ]; then
    die "$dir holds files that are not a test server's; give start a new or empty folder"
  fi
  echo "socket_dir=$socket_dir" >"$marker"
  lock

  if serving; then
    hold
    echo "$conninfo"
    return
  fi

  # Whatever is left is from a run that never stopped its server (killed, or the machine
  # restarted): start from a fresh cluster.
  remove_cluster
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || die "there is no user postgres to run the server as; scripts/install-deps.sh makes it (package postgresql)"
    as_server test -x "$dir" ||
      die "the user postgres cannot reach $dir (a folder above it is closed to others); choose a folder under /tmp"
  fi
  make_socket_dir
  mkdir -m 700 "$dir/data"
  : >"$dir/server.log"
  give_to_server "$dir/data" "$dir/server.log"

  as_server "$bindir/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C \
    --no-sync --no-instructions >"$dir/initdb.log" 2>&1 ||
    server_failed "initdb failed in $dir/data" "$dir/initdb.log"
  # Sockets only, and only this user's: no host lines, so no TCP login of any kind.
  echo "local all all trust" >"$dir/data/pg_hba.conf"
  cat >>"$dir/data/postgresql.conf" <<EOF

# A throwaway server for tests: no TCP, a socket of its own, and nothing flushed to disk.
listen_addresses = ''
port = $port
unix_socket_directories = '$socket_dir'
unix_socket_permissions = 0700
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 32MB
EOF
  give_to_server "$dir/data"

  # The server must not inherit the lock: it would hold it for as long as it runs.
  as_server "$bindir/pg_ctl" start -D "$dir/data" -l "$dir/server.log" -w -t 60 -s >/dev/null 2>&1 9>&- ||
    server_failed "the server in $dir/data did not start" "$dir/server.log"
  if [ -x "$bindir/pg_isready" ]; then
    "$bindir/pg_isready" -q -h "$socket_dir" -p "$port" -U postgres -d postgres -t 30 ||
      server_failed "the server in $dir/data does not accept connections on $socket_dir" "$dir/server.log"
  fi
  echo "$conninfo" >"$dir/conninfo"
  hold
  echo "$conninfo"
}

stop() {
  [ -e "$dir" ] || return 0
  [ -f "$marker" ] || die "$dir is not a test server's folder; nothing stopped"
  lock
  if $shared; then
    rm -f "$dir/holders/$PPID"
    local others
    others=$(holders_alive)
    if [ -n "$others" ]; then
      echo "$prog: the server in $dir stays up for process $others"
      return
    fi
  fi
  if [ -f "$dir/data/PG_VERSION" ]; then
    find_bindir
    if running; then
      as_server "$bindir/pg_ctl" stop -D "$dir/data" -m fast -w -t 60 -s ||
        as_server "$bindir/pg_ctl" stop -D "$dir/data" -m immediate -w -t 60 -s ||
        die "the server in $dir/data does not stop"
    fi
  fi
  remove_cluster
  rm -f "$marker" "$dir/.lock"
  rmdir "$dir" 2>/dev/null || true
}

case $command in
  start) start ;;
  stop) stop ;;
  conninfo) echo "$conninfo" ;;
  env)
    $shared && usage
    start >/dev/null
    echo "export FINORA_TEST_PG='$conninfo'"
    ;;
  *) usage ;;
esac
