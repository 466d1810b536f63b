#!/usr/bin/env bash
# Checks run.sh's port check, data-folder check and server keeper (scripts/local-server.sh) on free
# loopback ports with stand-in servers and the real game server; needs neither port 443 nor root.
# Usage: run_script_check.sh <local-server.sh> <talq_gameserver> <scratch folder>
set -u
library=$1
gameserver=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
source "$library"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# expect NAME WANTED_STATUS WANTED_OUTPUT TEXT_IN_STDERR COMMAND...
expect() {
  local name=$1 wanted_status=$2 wanted_output=$3 text=$4 status output
  shift 4
  output=$("$@" 2>"$scratch/stderr") && status=0 || status=$?
  [ "$status" = "$wanted_status" ] || fail "$name: status $status, not $wanted_status"
  [ "$output" = "$wanted_output" ] || fail "$name: printed '$output', not '$wanted_output'"
  if [ -n "$text" ]; then
    grep -qF -- "$text" "$scratch/stderr" || fail "$name: no '$text' in: $(cat "$scratch/stderr")"
  elif [ -s "$scratch/stderr" ]; then
    fail "$name: said $(cat "$scratch/stderr")"
  fi
}

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_listening() {
  for _ in $(seq 1 300); do
    port_answers 127.0.0.1 "$1" && return 0
    sleep 0.1
  done
  echo "nothing listens on port $1"
  return 1
}
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null' EXIT

# The port check: nothing, a plain web server, this folder's game server, another folder's one.
free=$(free_port)
expect "free port" 0 free "" local_server_state localhost "$free" "$scratch/none/certs"

web=$(free_port)
python3 -m http.server "$web" --bind 127.0.0.1 --directory "$scratch" >/dev/null 2>&1 &
pids+=($!)
ours=$(free_port)
"$gameserver" --address 127.0.0.1 --port "$ours" --data-dir "$scratch/ours" >"$scratch/ours.log" 2>&1 &
pids+=($!)
theirs=$(free_port)
"$gameserver" --address 127.0.0.1 --port "$theirs" --data-dir "$scratch/theirs" >"$scratch/theirs.log" 2>&1 &
pids+=($!)
wait_listening "$web" && wait_listening "$ours" && wait_listening "$theirs" || exit 1

expect "web server" 1 other "port $web on localhost (127.0.0.1) is held by python" \
  local_server_state localhost "$web" "$scratch/ours/certs"
grep -qF "which is not your local TALQ game server" "$scratch/stderr" || fail "web server: $(cat "$scratch/stderr")"
# The holder of a port is named only where this user may see it.
if [ "$(id -u)" -eq 0 ]; then
  expect "web server of another user" 1 other "is held by a program this user cannot see (sudo ss -ltnp" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c 'source "$1"; local_server_state localhost "$2" /' \
    - "$library" "$web"
fi
expect "own game server" 0 ours "" local_server_state localhost "$ours" "$scratch/ours/certs"
expect "another folder's game server" 1 other "is held by talq_gameserver" \
  local_server_state localhost "$theirs" "$scratch/ours/certs"
expect "no local authority yet" 1 other "not your local TALQ game server" \
  local_server_state localhost "$ours" "$scratch/none/certs"

# The data folder: a writable one is made private and left clean; a read-only one is named.
expect "writable data folder" 0 "" "" data_folder_ready "$scratch/home/Server"
[ "$(stat -c %a "$scratch/home/Server")" = 700 ] || fail "data folder mode $(stat -c %a "$scratch/home/Server")"
[ -z "$(ls -A "$scratch/home/Server")" ] || fail "data folder check left $(ls -A "$scratch/home/Server")"

readonly_dir=$(mktemp -d)
chmod 555 "$readonly_dir"
as_user=()
# Root writes anywhere: the read-only folder is tried as an ordinary user.
if [ "$(id -u)" -eq 0 ]; then as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups); fi
expect "read-only data folder" 1 "" "data folder $readonly_dir/Server cannot be written" \
  "${as_user[@]}" bash -c 'source "$1"; data_folder_ready "$2"' - "$library" "$readonly_dir/Server"
[ -e "$readonly_dir/Server" ] && fail "a folder was made inside the read-only one"
rmdir "$readonly_dir"

# A full disk takes the folder but not the database: tried where a small disk can be mounted.
if unshare -m true 2>/dev/null; then
  mkdir -p "$scratch/full"
  expect "full data folder" 1 "" "data folder $scratch/full/Server cannot be written" \
    unshare -m bash -c 'mount -t tmpfs -o size=256k tmpfs "$2" || { echo "cannot mount a small disk" >&2; exit 9; }
      head -c 1m /dev/zero >"$2/fill" 2>/dev/null; source "$1"; data_folder_ready "$2/Server"' - "$library" "$scratch/full"
else
  echo "no mount namespace here: the full data folder is not tried"
fi

# The keeper: a stand-in server that says it listens, then exits (or stays with "stay", or exits
# at once without a word with "silent"); each start is one line in the starts file.
standin=$scratch/standin.sh
cat >"$standin" <<'STANDIN'
#!/usr/bin/env bash
echo $$ >>"$STARTS"
[ "$1" = silent ] && exit 3
echo "TALQ game server on 127.0.0.1:0"
[ "$1" = stay ] && exec sleep 600
exit 3
STANDIN
chmod +x "$standin"
export STARTS=$scratch/starts
starts() { wc -l <"$STARTS"; }

: >"$STARTS"
expect "server that keeps exiting" 1 "" "stopped (exit status 3) after 2 restarts" \
  keep_server 2 "$scratch/keeper.log" "$standin" exit
[ "$(grep -c "starting it again" "$scratch/stderr")" = 2 ] || fail "restarts said: $(cat "$scratch/stderr")"
grep -qF "starting it again (2 of 2)" "$scratch/stderr" || fail "second restart unsaid: $(cat "$scratch/stderr")"
[ "$(starts)" = 3 ] || fail "the exiting server started $(starts) times, not 3"

: >"$STARTS"
expect "server that never starts" 1 "" "the local game server did not start (exit status 3)" \
  keep_server 2 "$scratch/keeper.log" "$standin" silent
[ "$(starts)" = 1 ] || fail "the failing server started $(starts) times, not once"

: >"$STARTS"
keep_server 2 "$scratch/keeper.log" "$standin" stay 2>"$scratch/stderr" &
keeper=$!
for _ in $(seq 1 100); do [ "$(starts)" = 1 ] && break; sleep 0.1; done
server=$(head -n 1 "$STARTS")
kill -0 "$server" 2>/dev/null || fail "the kept server does not run"
kill -TERM "$keeper"
for _ in $(seq 1 100); do kill -0 "$keeper" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$keeper" 2>/dev/null; then
  fail "the keeper runs on after SIGTERM"
  kill -KILL "$server" "$keeper" 2>/dev/null
fi
wait "$keeper" && status=0 || status=$?
[ "$status" = 0 ] || fail "the stopped keeper ended with status $status"
kill -0 "$server" 2>/dev/null && fail "the server runs on after its keeper stopped"
[ -s "$scratch/stderr" ] && fail "stopping said: $(cat "$scratch/stderr")"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "run script check passed"
