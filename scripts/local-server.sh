# shellcheck shell=bash
# The local game server's checks and its keeper, shared by run.sh and its test (source this file).
# Every message starts with "run.sh:" and goes to standard error.

# Whether anything accepts a connection on ADDRESS:PORT.
port_answers() { (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }

# The addresses HOST resolves to for a stream connection, in resolver order.
host_addresses() { getent ahosts "$1" | awk '$2 == "STREAM" && !seen[$1]++ { print $1 }'; }

# Whether the server on ADDRESS:PORT proves, in a full TLS handshake, to hold a certificate for
# localhost from the local authority in the folder CERTS (and from nothing else).
is_local_server() {
  local address=$1 port=$2 certs=$3
  [ -d "$certs" ] || return 1
  case $address in *:*) address="[$address]" ;; esac
  timeout 10 openssl s_client -connect "$address:$port" -servername localhost -verify_hostname localhost \
    -verify_return_error -CApath "$certs" -no-CAfile -no-CAstore </dev/null >/dev/null 2>&1
}

# The program listening on PORT, as "name (process N)", where this user may see it; else empty.
port_holder() {
  ss -Hltnp "sport = :$1" 2>/dev/null |
    sed -n 's/.*users:(("\([^"]*\)",pid=\([0-9]*\),.*/\1 (process \2)/p' | head -n 1 || true
}

# Prints "free" when nothing answers on HOST:PORT, "ours" when every address that answers is the
# local server of CERTS; otherwise says who holds the port, prints "other" and returns 1.
local_server_state() {
  local host=$1 port=$2 certs=$3 address answered="" holder
  for address in $(host_addresses "$host"); do
    port_answers "$address" "$port" || continue
    if ! is_local_server "$address" "$port" "$certs"; then
      holder=$(port_holder "$port")
      [ -n "$holder" ] || holder="a program this user cannot see (sudo ss -ltnp 'sport = :$port' names it)"
      echo "run.sh: port $port on $host ($address) is held by $holder, which is not your local TALQ game" \
        "server (it proves no certificate from the authority in $certs); stop that program or free the" \
        "port, then run scripts/run.sh again." >&2
      echo other
      return 1
    fi
    answered=1
  done
  if [ -n "$answered" ]; then echo ours; else echo free; fi
}

# Makes the private data folder DIR and proves it takes a file; otherwise says so and returns 1.
data_folder_ready() {
  local dir=$1 probe="$1/.run-check.$$"
  if { mkdir -p "$dir" && chmod 700 "$dir" && head -c 1048576 /dev/zero >"$probe"; } 2>/dev/null; then
    rm -f "$probe"
    return 0
  fi
  rm -f "$probe" 2>/dev/null
  echo "run.sh: the local game server's data folder $dir cannot be written (it is read-only, full or not" \
    "yours); make room or fix its permissions, then run scripts/run.sh again." >&2
  return 1
}

stop_kept_server() {
  if [ -n "$1" ]; then kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; fi
}

# keep_server MAX LOG COMMAND...: runs COMMAND with its output appended to LOG and starts it again
# each time it exits, at most MAX times, saying so each time. A start that never printed the line
# "TALQ game server on ..." is not retried: its output is shown and the keeper returns 1. SIGTERM
# stops the server and the keeper (status 0).
keep_server() {
  local max=$1 log=$2 restarts=0 server="" status before
  shift 2
  trap 'stop_kept_server "$server"; exit 0' TERM
  : >>"$log"
  while :; do
    before=$(wc -l <"$log")
    "$@" >>"$log" 2>&1 &
    server=$!
    status=0
    wait "$server" 2>/dev/null || status=$?
    server=""
    if ! awk -v from=$((before + 1)) 'NR >= from && /^TALQ game server on/ { ready = 1 } END { exit !ready }' "$log"; then
      echo "run.sh: the local game server did not start (exit status $status):" >&2
      tail -n "+$((before + 1))" "$log" >&2
      return 1
    fi
    if [ "$restarts" -ge "$max" ]; then
      echo "run.sh: the local game server stopped (exit status $status) after $max restarts and stays" \
        "stopped (see $log)." >&2
      return 1
    fi
    restarts=$((restarts + 1))
    echo "run.sh: the local game server stopped (exit status $status); starting it again ($restarts of $max)." >&2
    sleep 1 &
    wait $!
  done
}
