#!/usr/bin/env bash
# Builds the project with a sanitizer into a build folder of its own and runs the tests there.
#   scripts/sanitize.sh address   the whole suite under AddressSanitizer and UBSan (no fuzz runs:
#                                 they carry their own sanitizers)
#   scripts/sanitize.sh thread    the online, graphics and scenery test programs under ThreadSanitizer
# Reports from the system libraries (fontconfig, GLib, D-Bus, ALSA, X, Mesa) are suppressed in
# scripts/sanitizers/; the project's own code has no suppressions.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:?usage: sanitize.sh address|thread}"
here="$(pwd)"
case "$kind" in
  address)
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    folder=out-asan
    # The descriptor-exhaustion test runs in the plain build only: UBSan's dynamic-type check
    # reads memory through a pipe and, with every descriptor taken, reports sound objects.
    tests=(-LE "fuzz" -E "AcceptingOutlivesRunningOutOfDescriptors")
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
    export LSAN_OPTIONS="suppressions=$here/scripts/sanitizers/leaks.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ;;
  thread)
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    folder=out-tsan
    targets=(talq_online_tests talq_graphics_tests talq_scenery_tests)
    # The software rasteriser holds more locks at once than the deadlock detector can track.
    export TSAN_OPTIONS="suppressions=$here/scripts/sanitizers/threads.supp:halt_on_error=1:detect_deadlocks=0"
    ;;
  *) echo "sanitize.sh: unknown sanitizer '$kind' (address or thread)" >&2; exit 2 ;;
esac
bash scripts/setup.sh
if [ ! -f "$folder/build.ninja" ]; then
  # Line tables only: enough for symbolised reports at a fraction of full debug information's size.
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
fi
if [ "$kind" = address ]; then
  cmake --build "$folder" --parallel "$(nproc)"
  ctest --test-dir "$folder" --output-on-failure --parallel "$(nproc)" --timeout 900 "${tests[@]}"
  exit
fi
cmake --build "$folder" --parallel "$(nproc)" --target "${targets[@]}"
failed=0
for target in "${targets[@]}"; do
  program=$(find "$folder" -name "$target" -type f -perm -u+x | head -n 1)
  (cd "$(dirname "$program")" && "./$target") || failed=1
done
exit "$failed"
