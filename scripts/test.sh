#!/bin/sh
# Builds and runs every test: the web page's, the plain build and the window, then the engine under
# AddressSanitizer with UBSan, then under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc)

configure() {
  dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@"
  fi
}

# The web page's unit tests and type check.
(cd app/ui && npm test)
scripts/test-page.sh build/page  # the page in headless Chromium, screenshots in build/page
# The same page built and unit-tested with Debian 12's own Node 18.
scripts/test-node18.sh build

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_AUTOMATION=ON
# The window tests need the WebDriver-controlled test program as well.
grep -q '^VANTREL_AUTOMATION:BOOL=ON$' build/CMakeCache.txt ||
  cmake -S . -B build -DVANTREL_AUTOMATION=ON > /dev/null
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS")
# Each test binary also passes whole, as a developer running it would.
for t in core/core_tests app/app_tests shell/shell_tests app/config/shell_config_tests; do
  (cd build && "./$t" --gtest_brief=1) || { echo "$t failed as one process" >&2; exit 1; }
done

# The window end to end: WebDriver drives the test program in a virtual
# display with a private session bus.
xvfb-run -a dbus-run-session -- python3 shell/tests/window_test.py \
  build/shell/vantrel_automation build/app/vantrel build/shell/window-test
# The page in the window: onboarding, shortcuts, clean-up to the trash.
xvfb-run -a dbus-run-session -- python3 shell/tests/window_page_test.py \
  build/shell/vantrel_automation build/app/vantrel build/shell/window-test
xvfb-run -a dbus-run-session -- python3 shell/tests/window_hardening_test.py build/shell/vantrel_automation build/app/vantrel build/shell/window-test

configure build-asan -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=address -DVANTREL_BENCH=OFF
cmake --build build-asan -j "$JOBS"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$JOBS")

configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=thread -DVANTREL_BENCH=OFF
cmake --build build-tsan -j "$JOBS"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$JOBS")

echo "All test builds passed."
