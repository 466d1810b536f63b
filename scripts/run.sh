#!/usr/bin/env bash
# Set-up, build, then start the client with the given arguments.
#
# When no game server answers on localhost port 443, the local game server is started first, with
# its Traveller database, certificate and certificate authority in ~/.local/share/TALQ/Server. The
# client then trusts that authority, for its own process only, through OpenSSL's SSL_CERT_DIR
# beside the system store; the system trust store is never changed and every check stays on. The
# local server stops when the client exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2

client=out/shell/talq
server=out/server/talq_gameserver
host=localhost
port=443
data="$HOME/.local/share/TALQ/Server"

answers() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }
# The system store stays; the local authority is added beside it for the client's process only.
system_certs="$(openssl version -d | sed -e 's/^OPENSSLDIR: "\(.*\)"$/\1/')/certs"
trusted="$data/certs:$system_certs"

if answers; then
  # A server runs already (perhaps a local one started by hand): the client trusts the local
  # authority as well, if there is one.
  if [ -d "$data/certs" ]; then SSL_CERT_DIR="$trusted" exec "$client" "$@"; fi
  exec "$client" "$@"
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

log="$data/server.log"
mkdir -p "$data"
chmod 700 "$data"
"$server" --address 127.0.0.1 --port "$port" --data-dir "$data" >"$log" 2>&1 &
server_pid=$!
stop_server() { kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true; }
trap stop_server EXIT

# Wait for it to listen; a server that gave up says why.
for _ in $(seq 1 100); do
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "run.sh: the local game server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  if grep -q "^TALQ game server on" "$log" && answers; then break; fi
  sleep 0.1
done
if ! answers; then
  echo "run.sh: the local game server does not answer on $host:$port (see $log)." >&2
  exit 1
fi

status=0
SSL_CERT_DIR="$trusted" "$client" "$@" || status=$?
exit "$status"
