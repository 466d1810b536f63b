#!/usr/bin/env bash
# Set-up, build what running needs, then start the client with the given arguments.
#
# When no game server answers on localhost port 443, the local game server is started first, with
# its Traveller database, certificate and certificate authority in ~/.local/share/TALQ/Server, and
# kept running: it is started again when it exits (at most five times) and stopped when the client
# exits. The client then trusts that authority, for its own process only, through OpenSSL's
# SSL_CERT_DIR beside the system store; the system trust store is never changed and every check
# stays on. Anything else on the port is named and the script stops. The client runs in the home
# folder, so its file dialogs open there.
set -euo pipefail
origin=$PWD
cd "$(dirname "$0")/.."
root=$PWD
source scripts/local-server.sh
bash scripts/build.sh --target talq --target talq_gameserver >&2

client=$root/out/shell/talq
server=$root/out/server/talq_gameserver
host=localhost
port=443
data="$HOME/.local/share/TALQ/Server"
restarts=5

# Paths given relative to where the script was started keep meaning the same files.
arguments=()
for argument in "$@"; do
  if [[ $argument != /* && $argument != -* && -e $origin/$argument ]]; then argument=$origin/$argument; fi
  arguments+=("$argument")
done

# The system store stays; the local authority is added beside it for the client's process only.
system_certs="$(openssl version -d | sed -e 's/^OPENSSLDIR: "\(.*\)"$/\1/')/certs"
trusted="$data/certs:$system_certs"

state=$(local_server_state "$host" "$port" "$data/certs") || exit 1
cd "$HOME"
if [ "$state" = ours ]; then
  # The local server runs already, started by hand.
  SSL_CERT_DIR="$trusted" exec "$client" "${arguments[@]}"
fi

# Port 443 needs a privilege outside root: grant it to the server program once.
unprivileged=$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)
if [ "$(id -u)" -ne 0 ] && [ "$unprivileged" -gt "$port" ] &&
   ! getcap "$server" 2>/dev/null | grep -q cap_net_bind_service; then
  echo "run.sh: the local game server needs the right to use port $port; granting it to $server (sudo setcap)." >&2
  if ! sudo setcap cap_net_bind_service=+ep "$server"; then
    echo "run.sh: could not grant port $port. Run: sudo setcap cap_net_bind_service=+ep $server" >&2
    exit 1
  fi
fi

data_folder_ready "$data" || exit 1
log="$data/server.log"
: >"$log"
keep_server "$restarts" "$log" "$server" --address 127.0.0.1 --port "$port" --data-dir "$data" &
keeper=$!
stop_server() { kill "$keeper" 2>/dev/null && wait "$keeper" 2>/dev/null || true; }
trap stop_server EXIT

# Wait for it to listen; a server that gave up has said why.
for _ in $(seq 1 100); do
  kill -0 "$keeper" 2>/dev/null || exit 1
  if grep -q "^TALQ game server on" "$log" && port_answers 127.0.0.1 "$port"; then break; fi
  sleep 0.1
done
if ! port_answers 127.0.0.1 "$port"; then
  echo "run.sh: the local game server does not answer on $host:$port (see $log)." >&2
  exit 1
fi

status=0
SSL_CERT_DIR="$trusted" "$client" "${arguments[@]}" || status=$?
exit "$status"
