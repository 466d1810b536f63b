#!/bin/sh
# Checks the judge of the built-in runs (cmake/VerifyRun.cmake) against a stand-in program
# that leaves good and bad results: only the good one may pass.
# Usage: verify_run_check.sh <cmake> <VerifyRun.cmake> <scratch folder>
set -u
cmake_exe=$1
script=$2
scratch=$3
mkdir -p "$scratch"
fake="$scratch/fake-run.sh"
cat > "$fake" <<'FAKE'
#!/bin/sh
# Writes a report, a capture and a proof file; the first argument chooses what goes wrong.
mkdir -p build captures
png() { printf '\211PNG\r\n\032\n\000\000\000\015IHDR'"$2" > "$1"; }
printf '# Checks\n\n- [x] One.\n' > build/r.md
case $1 in
  failed) printf -- '- [ ] Two.\n' >> build/r.md ;;
  closing) printf -- '- [x] Two.\n\nNot the end.\n' >> build/r.md ;;
  *) printf -- '- [x] Two.\n\nAll done.\n' >> build/r.md ;;
esac
case $1 in
  small) png captures/a.png '\000\000\002\200\000\000\001\150' ;;
  nocapture) ;;
  *) png captures/a.png '\000\000\005\000\000\000\002\320' ;;
esac
if [ "$1" = short ]; then printf 'abc' > build/proof.txt; else printf 'abcd' > build/proof.txt; fi
[ "$1" = exit ] && exit 1
exit 0
FAKE
chmod +x "$fake"

status=0
for mode in good exit failed closing small nocapture short; do
  "$cmake_exe" "-DTALQ=$fake" "-DDIR=$scratch/$mode" "-DRUN_ARGS=$mode" -DREPORT=build/r.md \
    "-DLAST_LINE=All done." "-DCONTAINS=- [x] One." "-DCAPTURES=captures/a.png=1280x720" \
    "-DFILE_SIZES=build/proof.txt=4" -DRUN_TIMEOUT=60 -P "$script" > "$scratch/$mode.out" 2>&1
  code=$?
  if [ "$mode" = good ] && [ $code -ne 0 ]; then
    echo "good result refused:"; cat "$scratch/$mode.out"; status=1
  elif [ "$mode" != good ] && [ $code -eq 0 ]; then
    echo "bad result '$mode' passed"; status=1
  fi
done
exit $status
