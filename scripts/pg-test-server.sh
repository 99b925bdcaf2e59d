#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests and the demo: a cluster of its own for DIR,
# reachable over a Unix socket only (no TCP at all), every local user trusted as the
# superuser "postgres". Only the owner of the socket folder (and root) can reach the
# socket, which is what keeps that trust local to this user.
#
#   pg-test-server.sh start [--shared] [--durable] [--password] DIR
#                                            makes and starts the server, or finds it
#                                            running; prints its conninfo
#   pg-test-server.sh stop [--shared] DIR    stops it and removes the cluster
#   pg-test-server.sh conninfo DIR           the conninfo, whether it runs or not
#   pg-test-server.sh env DIR                starts it and prints a line for eval:
#                                            export FINORA_TEST_PG='...'
#
# Without --durable the server flushes nothing to disk (fsync off): quick for tests, and a
# power cut loses its data, which tests never keep. --durable keeps the server's durable
# defaults, as a firm's server runs, for benchmarks whose figures must mean what a firm
# sees.
#
# --password makes a server that trusts nobody: every login, the superuser's too, needs its
# password (scram-sha-256), as a firm's server does; the superuser's password is in the
# libpq password file DIR/pgpass (0600), which the conninfo names. For the tests of
# rights that the database itself enforces.
#
# --shared is for ctest, which starts and stops the server of a build folder around every
# run: the calling process holds the server, and stop leaves it running while another
# holder still lives (two test runs in one build folder at the same time). With
# FINORA_TEST_PG set, start --shared also checks that the server is where the build
# expects it.
#
# The cluster, its log and its socket live in DIR. Where a socket in DIR would pass the
# 107 bytes a socket's name may have, or DIR holds characters that a conninfo would need
# quoted, or (as root) the user postgres cannot reach DIR, they live in a short folder
# /tmp/fpg-<hash of DIR> instead. Either way the place and the port follow from DIR alone,
# so that the build can name the conninfo before the server runs.
set -euo pipefail

prog=pg-test-server

die() {
  echo "$prog: $*" >&2
  exit 1
}

usage() {
  echo "usage: $prog start|stop [--shared] [--durable] DIR | conninfo DIR | env DIR" >&2
  exit 2
}

command=${1:-}
[ $# -ge 1 ] && shift
shared=false
durable=false
password=false
while [ "${1:-}" = --shared ] || [ "${1:-}" = --durable ] || [ "${1:-}" = --password ]; do
  [ "$1" = --shared ] && shared=true
  [ "$1" = --durable ] && durable=true
  [ "$1" = --password ] && password=true
  shift
done
[ $# -eq 1 ] && [ -n "$1" ] || usage

as_root=false
[ "$(id -u)" -eq 0 ] && as_root=true
if $as_root; then
  server_user=postgres
else
  server_user=$(id -un)
fi

# The server programs refuse to run as root: run them as postgres then. From / so that
# a working folder closed to postgres draws no warnings.
as_server() {
  if $as_root; then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

give_to_server() {
  if $as_root; then
    chown -R postgres: "$@"
  fi
}

# Whether the server's user can get into DIR once it is made: its nearest folder that
# exists lets that user through.
server_reaches() {
  $as_root || return 0
  id postgres >/dev/null 2>&1 || return 1
  local p=$1
  while [ ! -e "$p" ]; do
    p=$(dirname "$p")
  done
  as_server test -x "$p"
}

dir=$(realpath -m -- "$1")
key=$(printf '%s' "$dir" | sha256sum | cut -c1-12)
port=$((20000 + 0x${key:0:8} % 20000))
marker="$dir/.pg-test-server"

home="$dir"
socket_dir="$dir/socket"
if [ $((${#socket_dir} + 16)) -gt 100 ] || [[ ! $socket_dir =~ ^[A-Za-z0-9/._+-]+$ ]] ||
  ! server_reaches "$dir"; then
  home="/tmp/fpg-$key"
  socket_dir="$home"
fi
conninfo="host=$socket_dir port=$port user=postgres dbname=postgres"
passfile="$dir/pgpass"
if $password || [ -f "$passfile" ]; then
  password=true
  conninfo="$conninfo passfile=$passfile"
fi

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
  [ -f "$home/data/PG_VERSION" ] && as_server "$bindir/pg_ctl" status -D "$home/data" >/dev/null 2>&1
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

# The folder in /tmp has a name anyone can foresee: use it only when it is a real folder
# that we (or, as root, postgres) own, and keep it closed to everyone else.
home_in_tmp_ours() {
  [ -d "$home" ] && [ ! -L "$home" ] || return 1
  local owner
  owner=$(stat -c %U "$home")
  [ "$owner" = "$(id -un)" ] || [ "$owner" = "$server_user" ]
}

make_home() {
  if [ "$home" = "$dir" ]; then
    mkdir -m 700 "$socket_dir"
    give_to_server "$socket_dir"
  else
    mkdir -m 700 "$home" 2>/dev/null || true
    home_in_tmp_ours ||
      die "$home is not a folder of ours (owned by someone else, or not a folder); remove it, or use another DIR"
    chmod 700 "$home"
    give_to_server "$home"
  fi
}

# Everything start made but the marker and the lock.
remove_cluster() {
  rm -rf "$dir/initdb.log" "$dir/conninfo" "$dir/holders" "$dir/pgpass" "$dir/superuser.pass"
  if [ "$home" = "$dir" ]; then
    rm -rf "$dir/data" "$dir/server.log" "$socket_dir"
  elif home_in_tmp_ours; then
    rm -rf "$home"
  fi
}

server_failed() {
  echo "$prog: $1; the end of $2:" >&2
  tail -n 40 "$2" >&2 || true
  exit 1
}

start() {
  if $shared && [ -n "${FINORA_TEST_PG:-}" ] && [ "$FINORA_TEST_PG" != "$conninfo" ]; then
    die "the build expects the server at \"$FINORA_TEST_PG\", but it would be at \"$conninfo\"; configure the build again"
  fi
  find_bindir
  if $as_root; then
    id postgres >/dev/null 2>&1 ||
      die "there is no user postgres to run the server as; scripts/install-deps.sh makes it (package postgresql)"
  fi
  mkdir -p "$dir"
  if [ "$home" = "$dir" ] && ! server_reaches "$dir"; then
    die "the user postgres cannot get into $dir (made under a umask that closes it to others?)"
  fi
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
  make_home
  mkdir -m 700 "$home/data"
  : >"$home/server.log"
  give_to_server "$home/data" "$home/server.log"

  local auth=trust pwfile=()
  if $password; then
    auth=scram-sha-256
    (umask 077 && head -c 24 /dev/urandom | base64 | tr -d '/+=' >"$dir/superuser.pass")
    (umask 077 && echo "*:*:*:postgres:$(cat "$dir/superuser.pass")" >"$passfile")
    # initdb runs as the server's user, which reads the password from a copy of its own.
    cp "$dir/superuser.pass" "$home/data/../superuser.pass.init"
    give_to_server "$home/data/../superuser.pass.init"
    pwfile=(--pwfile="$home/data/../superuser.pass.init")
  fi
  as_server "$bindir/initdb" -D "$home/data" -U postgres -A "$auth" "${pwfile[@]}" -E UTF8 \
    --locale=C --no-sync --no-instructions >"$dir/initdb.log" 2>&1 ||
    server_failed "initdb failed in $home/data" "$dir/initdb.log"
  rm -f "$home/data/../superuser.pass.init"
  # Sockets only, and only this user's: no host lines, so no TCP login of any kind.
  echo "local all all $auth" >"$home/data/pg_hba.conf"
  cat >>"$home/data/postgresql.conf" <<EOF

# A throwaway server: no TCP and a socket of its own.
listen_addresses = ''
port = $port
unix_socket_directories = '$socket_dir'
unix_socket_permissions = 0700
shared_buffers = 32MB
EOF
  if ! $durable; then
    cat >>"$home/data/postgresql.conf" <<EOF
# For tests: nothing flushed to disk.
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
  fi
  give_to_server "$home/data"

  # The server must not inherit the lock: it would hold it for as long as it runs.
  as_server "$bindir/pg_ctl" start -D "$home/data" -l "$home/server.log" -w -t 60 -s >/dev/null 2>&1 9>&- ||
    server_failed "the server in $home/data did not start" "$home/server.log"
  if [ -x "$bindir/pg_isready" ]; then
    "$bindir/pg_isready" -q -h "$socket_dir" -p "$port" -U postgres -d postgres -t 30 ||
      server_failed "the server in $home/data does not accept connections on $socket_dir" "$home/server.log"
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
      echo "$prog: the server in $home stays up for process $others"
      return
    fi
  fi
  if [ -f "$home/data/PG_VERSION" ]; then
    find_bindir
    if running; then
      as_server "$bindir/pg_ctl" stop -D "$home/data" -m fast -w -t 60 -s ||
        as_server "$bindir/pg_ctl" stop -D "$home/data" -m immediate -w -t 60 -s ||
        die "the server in $home/data does not stop"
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
