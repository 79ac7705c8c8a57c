#!/usr/bin/env bash
# Sets up a fresh Debian machine and builds Vorlix.
#
#   tools/setup.sh          install what is missing, build both plug-ins
#                           (Release) and install them into ~/.vst
#   tools/setup.sh test     the same, then every test: the Release build, an
#                           AddressSanitizer+UBSan build (clang, with the fuzz
#                           targets) and a ThreadSanitizer build, each with
#                           the plug-ins and every test, and each fuzz target
#                           (libFuzzer) for a bounded time
#   tools/setup.sh bench    the same set-up, then the benchmark table
#   tools/setup.sh fuzz [s] the fuzz targets only (built in the
#                           AddressSanitizer+UBSan folder), each run for s
#                           seconds (default 3600)
#   tools/setup.sh screenshots
#                           the Release screenshots of the hosted editor into
#                           build/release/screenshots, and the README's
#                           pictures (docs/*.png) refreshed from them
#
# The modes run in any order in one checkout: each build folder is configured
# with every option it depends on, every time, so that a cache another mode
# (or a hand) left behind never switches a test off. A stage that fails, or
# a test stage that finds no tests or skips one, stops the script with a
# line naming it; the test stages end with one summary line each.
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
    valgrind
)

# Every option of each build folder, stated on each configure.
options_release=(-DVORLIX_TESTS=ON -DVORLIX_BENCH=ON -DVORLIX_PLUGINS=ON -DVORLIX_FUZZ=OFF
    -DWITH_ADDRESS_SANITIZER=OFF -DWITH_THREAD_SANITIZER=OFF)
# The AddressSanitizer+UBSan folder builds the fuzz targets beside the
# tests, with clang (libFuzzer's compiler): one build of JUCE and the
# product serves both.
options_asan=(-DVORLIX_TESTS=ON -DVORLIX_BENCH=OFF -DVORLIX_PLUGINS=ON -DVORLIX_FUZZ=ON
    -DWITH_ADDRESS_SANITIZER=ON -DWITH_THREAD_SANITIZER=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
options_tsan=(-DVORLIX_TESTS=ON -DVORLIX_BENCH=OFF -DVORLIX_PLUGINS=ON -DVORLIX_FUZZ=OFF
    -DWITH_ADDRESS_SANITIZER=OFF -DWITH_THREAD_SANITIZER=ON)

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
    [ -n "$background_pid" ] && kill -- "-$background_pid" 2>/dev/null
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
# for another generator or compiler is configured anew (CMake keeps one of
# each per folder).
configure() { # folder, then extra CMake arguments; the folder's options come first
    local dir="$1"; shift
    local -n options="options_$dir"
    local folder="$root/build/$dir"
    local compiler="" option
    for option in "${options[@]}"; do
        [[ "$option" == -DCMAKE_CXX_COMPILER=* ]] && compiler="${option#*=}"
    done
    if [ -f "$folder/CMakeCache.txt" ]; then
        local cached
        cached="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$folder/CMakeCache.txt")"
        if ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$folder/CMakeCache.txt" \
            || { [ -n "$compiler" ] && [ "$(basename "$cached")" != "$(basename "$compiler")" ]; }; then
            rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
        fi
    fi
    cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" "$@"
}

build() { # folder, then extra arguments of cmake --build (a --target, say)
    local dir="$1"; shift
    cmake --build "$root/build/$dir" -j "$jobs" "$@"
}

# The test stages spend most of their time waiting for what they test (a
# timer, a marker through the simulator, a window): the next folder builds
# beside them at a lower priority and takes the cores they leave. Its output
# goes to a file; its build stage afterwards builds in the open what is left
# (nothing, or what failed, and stops there).
build_in_background() { # folder, configured
    local dir="$1"
    # A process group of its own, ended whole when the script stops early.
    setsid nice -n 10 cmake --build "$root/build/$dir" -j "$jobs" > "$root/build/$dir/background-build.log" 2>&1 &
    background_pid=$!
}

end_background_build() {
    [ -n "$background_pid" ] && { wait "$background_pid" || true; }
    background_pid=""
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

# A command under an X server of its own (xvfb-run's default screen). The
# server never resets: by default Xvfb resets whenever its last client
# leaves, and a test process connecting at that moment (ctest starts and
# ends them all the time) is refused, or dropped half-way and killed by
# SIGPIPE.
under_xvfb() {
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
}

# ctest in a build folder; fails when it finds no tests, and when a test was
# skipped or disabled (every test must run: a skip hides a failure). Adds
# the folder's summary line from ctest's JUnit report: tests run, passed,
# failed, skipped.
run_tests() { # summary label, folder, then extra ctest arguments
    local label="$1" dir="$2"; shift 2
    local report="$root/build/$dir/Testing/setup-results.xml"
    rm -f "$report"
    local rc=0
    (cd "$root/build/$dir" && under_xvfb ctest --no-tests=error --output-on-failure -j "$jobs" --output-junit "$report" "$@") || rc=$?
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
        if [ $((skipped + disabled)) -gt 0 ]; then
            echo "Tests that did not run:" >&2
            grep -o '<testcase name="[^"]*"[^>]*status="[^"]*"' "$report" | grep -v 'status="\(run\|fail\)"' \
                | sed 's/<testcase name="\([^"]*\)".*status="\([^"]*\)"/  \1 (\2)/' >&2 || true
            [ "$rc" -eq 0 ] && rc=1
        fi
    fi
    return "$rc"
}

# Per fuzz target, the inputs run and the rate, from libFuzzer's final
# statistics in ctest's log of the last run.
fuzz_table() {
    local log="$root/build/asan/Testing/Temporary/LastTest.log"
    [ -f "$log" ] || return 0
    echo
    printf '%-20s %14s %10s\n' "Fuzz target" "inputs run" "inputs/s"
    awk '/^[0-9]+\/[0-9]+ Test: fuzz\./ { sub(/^[0-9]+\/[0-9]+ Test: fuzz\./, ""); name = $0 }
         /^stat::number_of_executed_units:/ { runs[name] = $2 }
         /^stat::average_exec_per_sec:/ { rate[name] = $2 }
         END { for (n in runs) printf "%-20s %14d %10d\n", n, runs[n], rate[n] }' "$log" | sort
}

# The fuzz targets (tests/fuzz), built in the AddressSanitizer+UBSan folder
# (configured with the seconds given); ctest runs each for that long, as
# many at once as there are cores.
fuzz_run() { # seconds
    stage "fuzz run ($1 s per target)"
    UBSAN_OPTIONS=print_stacktrace=1 run_tests fuzz asan -L fuzz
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
        # Everything again under the sanitizers, each folder built beside
        # the tests of the one before; the fuzz targets build beside the
        # AddressSanitizer+UBSan tests and run last.
        configure asan -DVORLIX_FUZZ_SECONDS="$test_fuzz_seconds"
        build_in_background asan
        stage "Release tests (the ASan+UBSan build beside them)"
        run_tests Release release
        end_background_build
        stage "ASan+UBSan build (with the fuzz targets)"
        build asan
        configure tsan
        build_in_background tsan
        stage "ASan+UBSan tests (the TSan build beside them)"
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:suppressions="$root/tests/support/asan.supp" UBSAN_OPTIONS=print_stacktrace=1 run_tests ASan+UBSan asan -LE fuzz
        end_background_build
        stage "TSan build"
        build tsan
        stage "TSan tests"
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$root/tests/support/tsan.supp" run_tests TSan tsan
        fuzz_run "$test_fuzz_seconds"
        print_summary
        ;;
    fuzz)
        stage "fuzz build"
        configure asan -DVORLIX_FUZZ_SECONDS="${2:-3600}"
        build asan --target vorlix_fuzz_targets
        fuzz_run "${2:-3600}"
        print_summary
        ;;
    screenshots)
        stage "Release build (real-window suite)"
        configure release
        build release --target vorlix_gui_tests
        stage "screenshots"
        # Each picture the README shows (docs/<name>.png) and the screenshot
        # it is taken from; a shot this run did not write is never copied.
        pictures=(editor:editor banks_panel:banks_panel library_window:library_window_library_tab
            midi_settings:midi_settings sequencer_window:sequencer_window)
        for picture in "${pictures[@]}"; do
            rm -f "$root/build/release/screenshots/VorlixInstrument_${picture#*:}.png"
        done
        (cd "$root/build/release" && under_xvfb tests/gui/vorlix_gui_tests --gtest_filter='*Screenshot*')
        mkdir -p "$root/docs"
        for picture in "${pictures[@]}"; do
            cp "$root/build/release/screenshots/VorlixInstrument_${picture#*:}.png" "$root/docs/${picture%%:*}.png"
        done
        echo "Screenshots in $root/build/release/screenshots; docs/*.png refreshed: ${pictures[*]%%:*}"
        ;;
    bench)
        release_plugins
        stage "benchmarks"
        # Under a display of its own where there is none, so that the
        # editor's idle cost is that of a real window.
        if [ -n "${DISPLAY:-}" ]; then
            build release --target bench
        else
            under_xvfb cmake --build "$root/build/release" -j "$jobs" --target bench
        fi
        ;;
    *)
        echo "usage: $0 [install|test|bench|screenshots|fuzz [seconds]]" >&2
        exit 2
        ;;
esac
stage_name=""
