#!/usr/bin/env bash
# Sets up a fresh Debian machine and builds Vorlix.
#
#   tools/setup.sh          install what is missing, build both plug-ins
#                           (Release) and install them into ~/.vst
#   tools/setup.sh test     the same, then every test: the Release build, an
#                           AddressSanitizer+UBSan build and a ThreadSanitizer
#                           build of the tests, and each fuzz target (clang,
#                           libFuzzer) for a bounded time
#   tools/setup.sh bench    the same set-up, then the benchmark table
#   tools/setup.sh fuzz [s] the fuzz build only, each target run for s seconds
#                           (default 3600)
#   tools/setup.sh screenshots
#                           the Release screenshots of the hosted editor into
#                           build/release/screenshots, and the README's
#                           pictures (docs/*.png) refreshed from them
#
# The modes run in any order in one checkout: each build folder is configured
# with every option it depends on, every time, so that a cache another mode
# (or a hand) left behind never switches a test off. A stage that fails, or
# a test stage that finds no tests, stops the script with a line naming it;
# the test stages end with one summary line each.
set -euo pipefail

mode="${1:-install}"
# How long each fuzz target runs within "test": ten targets, two at a time
# on a CI machine of 2 cores, keep the fuzz run near 3 minutes.
test_fuzz_seconds=30
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

packages=(
    build-essential cmake ninja-build pkg-config
    juce-modules-source fst-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    fonts-liberation fonts-liberation2 xvfb xauth
    clang libclang-rt-14-dev
)

# Every option of each build folder, stated on each configure.
options_release=(-DVORLIX_TESTS=ON -DVORLIX_BENCH=ON -DVORLIX_PLUGINS=ON -DVORLIX_FUZZ=OFF
    -DWITH_ADDRESS_SANITIZER=OFF -DWITH_THREAD_SANITIZER=OFF)
options_asan=(-DVORLIX_TESTS=ON -DVORLIX_BENCH=OFF -DVORLIX_PLUGINS=ON -DVORLIX_FUZZ=OFF
    -DWITH_ADDRESS_SANITIZER=ON -DWITH_THREAD_SANITIZER=OFF)
options_tsan=(-DVORLIX_TESTS=ON -DVORLIX_BENCH=OFF -DVORLIX_PLUGINS=OFF -DVORLIX_FUZZ=OFF
    -DWITH_ADDRESS_SANITIZER=OFF -DWITH_THREAD_SANITIZER=ON)
options_fuzz=(-DVORLIX_FUZZ=ON -DWITH_ADDRESS_SANITIZER=OFF -DWITH_THREAD_SANITIZER=OFF
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

# The stage running now, named when the script stops on a failure; the
# summary lines of the test stages run so far.
stage_name=""
summary=()

print_summary() {
    [ ${#summary[@]} -eq 0 ] && return 0
    echo
    echo "Test summary ($((SECONDS / 60)) min $((SECONDS % 60)) s in all):"
    printf '  %s\n' "${summary[@]}"
}

# A build running in the background (see "test" below), ended with the
# script when it stops early.
background_pid=""

on_exit() {
    local rc=$?
    [ -n "$background_pid" ] && kill "$background_pid" 2>/dev/null
    [ "$rc" -eq 0 ] && return 0
    print_summary
    [ -n "$stage_name" ] && echo "FAILED: stage \"$stage_name\" (exit $rc)" >&2
    return 0
}
trap on_exit EXIT

stage() { # name
    stage_name="$1"
    echo
    echo "=== $stage_name (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"
}

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Ninja, not make: make builds one target after another, so that nothing of
# the product starts compiling before the last of JUCE's modules is done, nor
# any test before the product is linked; Ninja starts each file as soon as
# its own inputs are there, and keeps every core busy. A folder configured
# for another generator is configured anew (CMake keeps one per folder).
configure() { # folder, then extra CMake arguments; the folder's options come first
    local dir="$1"; shift
    local -n options="options_$dir"
    local folder="$root/build/$dir"
    if [ -f "$folder/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$folder/CMakeCache.txt"; then
        rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
    fi
    cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" "$@"
}

build() { # folder, then extra arguments of cmake --build (a --target, say)
    local dir="$1"; shift
    cmake --build "$root/build/$dir" -j "$jobs" "$@"
}

install_plugins() {
    mkdir -p "$HOME/.vst"
    cp "$root/build/release/plugins/VorlixInstrument.so" "$root/build/release/plugins/VorlixControl.so" "$HOME/.vst/"
    echo "Installed VorlixInstrument.so and VorlixControl.so into $HOME/.vst"
}

# The Release plug-ins only, built and installed.
release_plugins() {
    stage "Release build (plug-ins)"
    configure release
    build release --target VorlixInstrument_VST VorlixControl_VST
    install_plugins
}

# ctest in a build folder; fails when it finds no tests. Adds the folder's
# summary line from ctest's JUnit report: tests run, passed, failed, skipped.
run_tests() { # summary label, folder, then extra ctest arguments
    local label="$1" dir="$2"; shift 2
    local report="$root/build/$dir/Testing/setup-results.xml"
    rm -f "$report"
    local rc=0
    (cd "$root/build/$dir" && xvfb-run -a ctest --no-tests=error --output-on-failure -j "$jobs" --output-junit "$report" "$@") || rc=$?
    # The leak checker's tracer, a clone of a test process, can be left
    # spinning for good after its test has passed: nothing of this folder's
    # tests may go on taking a core in the stages that follow.
    pkill -KILL -f "^$root/build/$dir/" 2>/dev/null || true
    if [ -f "$report" ]; then
        local head run failed skipped disabled
        head="$(sed -n '/<testsuite/,/>/p' "$report" | tr '\n\t' '  ')"
        run="$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$head")"
        failed="$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$head")"
        skipped="$(sed -n 's/.* skipped="\([0-9]*\)".*/\1/p' <<<"$head")"
        disabled="$(sed -n 's/.* disabled="\([0-9]*\)".*/\1/p' <<<"$head")"
        summary+=("$(printf '%-11s %5d tests run, %5d passed, %d failed, %d skipped' "$label:" "$run" \
            $((run - failed - skipped - disabled)) "$failed" $((skipped + disabled)))")
    fi
    return "$rc"
}

# Per fuzz target, the inputs run and the rate, from libFuzzer's final
# statistics in ctest's log of the last run.
fuzz_table() {
    local log="$root/build/fuzz/Testing/Temporary/LastTest.log"
    [ -f "$log" ] || return 0
    echo
    printf '%-20s %14s %10s\n' "Fuzz target" "inputs run" "inputs/s"
    awk '/^[0-9]+\/[0-9]+ Test: fuzz\./ { sub(/^[0-9]+\/[0-9]+ Test: fuzz\./, ""); name = $0 }
         /^stat::number_of_executed_units:/ { runs[name] = $2 }
         /^stat::average_exec_per_sec:/ { rate[name] = $2 }
         END { for (n in runs) printf "%-20s %14d %10d\n", n, runs[n], rate[n] }' "$log" | sort
}

# The fuzz targets (tests/fuzz), built with clang; ctest runs each for the
# given number of seconds, as many at once as there are cores.
fuzz() { # seconds
    stage "fuzz build"
    configure fuzz -DVORLIX_FUZZ_SECONDS="$1"
    build fuzz
    stage "fuzz run ($1 s per target)"
    UBSAN_OPTIONS=print_stacktrace=1 run_tests fuzz fuzz
    fuzz_table
}

stage "packages"
install_packages

case "$mode" in
    install)
        release_plugins
        ;;
    test)
        stage "Release build"
        configure release
        build release
        install_plugins
        stage "Release tests"
        run_tests Release release
        # The core and the hosting harness again under the sanitizers.
        stage "ASan+UBSan build"
        configure asan
        build asan
        stage "ASan+UBSan tests"
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:suppressions="$root/tests/support/asan.supp" UBSAN_OPTIONS=print_stacktrace=1 run_tests ASan+UBSan asan
        # The fuzz build beside the TSan build: alone, it waits minutes on
        # JUCE's largest module with every other core idle. The TSan build
        # yields the cores to it (a lower priority) and fills what it leaves.
        # Its output goes to a file; where it fails, the fuzz build stage
        # below runs it again in the open and stops there.
        stage "TSan build (the fuzz build beside it)"
        configure tsan
        configure fuzz -DVORLIX_FUZZ_SECONDS="$test_fuzz_seconds"
        ninja -C "$root/build/fuzz" -j "$jobs" > "$root/build/fuzz/background-build.log" 2>&1 &
        background_pid=$!
        nice -n 10 cmake --build "$root/build/tsan" -j "$jobs"
        wait "$background_pid" || true
        background_pid=""
        stage "TSan tests"
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_tests TSan tsan
        fuzz "$test_fuzz_seconds"
        print_summary
        ;;
    fuzz)
        fuzz "${2:-3600}"
        print_summary
        ;;
    screenshots)
        stage "Release build (real-window suite)"
        configure release
        build release --target vorlix_gui_tests
        stage "screenshots"
        # Each picture the README shows (docs/<name>.png) and the screenshot
        # it is taken from; a shot this run did not write is never copied.
        pictures=(editor:editor banks_panel:banks_panel library_window:library_window_library_tab)
        for picture in "${pictures[@]}"; do
            rm -f "$root/build/release/screenshots/VorlixInstrument_${picture#*:}.png"
        done
        (cd "$root/build/release" && xvfb-run -a tests/gui/vorlix_gui_tests --gtest_filter='*Screenshot*')
        mkdir -p "$root/docs"
        for picture in "${pictures[@]}"; do
            cp "$root/build/release/screenshots/VorlixInstrument_${picture#*:}.png" "$root/docs/${picture%%:*}.png"
        done
        echo "Screenshots in $root/build/release/screenshots; docs/editor.png, docs/banks_panel.png and docs/library_window.png refreshed"
        ;;
    bench)
        release_plugins
        stage "benchmarks"
        # Under a display of its own where there is none, so that the
        # editor's idle cost is that of a real window.
        if [ -n "${DISPLAY:-}" ]; then
            build release --target bench
        else
            xvfb-run -a cmake --build "$root/build/release" -j "$jobs" --target bench
        fi
        ;;
    *)
        echo "usage: $0 [install|test|bench|screenshots|fuzz [seconds]]" >&2
        exit 2
        ;;
esac
stage_name=""
