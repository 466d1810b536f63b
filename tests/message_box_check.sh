#!/usr/bin/env bash
# On a virtual desktop an error report is shown in a message box titled "TALQ" (not written to
# standard error): "Open one Construct at a time." for two file arguments.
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
"$talq" one.talq two.talq 2>"$work/stderr.txt" &
pid=\$!
for i in \$(seq 1 100); do
  xwininfo -name TALQ >"$work/info.txt" 2>/dev/null && grep -q IsViewable "$work/info.txt" && break
  sleep 0.1
done
kill -0 \$pid 2>/dev/null || { echo "no message box: the client ended"; cat "$work/stderr.txt"; exit 1; }
grep -q IsViewable "$work/info.txt" || { echo "no window titled TALQ"; kill -KILL \$pid; exit 1; }
if grep -q "Open one Construct" "$work/stderr.txt"; then
  echo "the error went to standard error"; kill -KILL \$pid; exit 1
fi
kill -KILL \$pid
echo "message box check passed"
INNER
timeout 60 xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/inner.sh"
