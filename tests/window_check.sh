#!/usr/bin/env bash
# Starts the client on a virtual 1920 x 1080 desktop, checks that a window titled "TALQ" of
# 1600 x 900 appears and stays up, then closes it and expects a normal exit.
set -u
talq=$1
if ! command -v xvfb-run >/dev/null || ! command -v xwininfo >/dev/null; then
  echo "xvfb-run or xwininfo missing"; exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/inner.sh" <<INNER
cd "$work"
export XDG_DATA_HOME="$work/data"
"$talq" 2>"$work/stderr.txt" &
pid=\$!
for i in \$(seq 1 100); do
  xwininfo -name TALQ >"$work/info.txt" 2>/dev/null && grep -q IsViewable "$work/info.txt" && break
  sleep 0.1
done
sleep 0.5
kill -0 \$pid || { echo "client ended early"; cat "$work/stderr.txt"; exit 1; }
grep -q 'Width: 1600' "$work/info.txt" || { echo "wrong width"; cat "$work/info.txt"; exit 1; }
grep -q 'Height: 900' "$work/info.txt" || { echo "wrong height"; cat "$work/info.txt"; exit 1; }
kill -TERM \$pid
wait \$pid
code=\$?
[ \$code -eq 0 ] || { echo "exit code \$code"; cat "$work/stderr.txt"; exit 1; }
echo "window check passed"
INNER
timeout 120 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inner.sh"
