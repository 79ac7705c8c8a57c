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
set -euo pipefail

mode="${1:-install}"
# How long each fuzz target runs within "test": nine targets, two at a time
# on a CI machine of 2 cores, keep the fuzz run near 3 minutes.
test_fuzz_seconds=30
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

packages=(
    build-essential cmake pkg-config
    juce-modules-source fst-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    fonts-liberation fonts-liberation2 xvfb xauth
    clang libclang-rt-14-dev
)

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

configure_and_build() { # folder, then extra CMake arguments
    local dir="$1"; shift
    cmake -S "$root" -B "$root/build/$dir" -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$root/build/$dir" -j "$jobs"
}

install_plugins() {
    mkdir -p "$HOME/.vst"
    cp "$root/build/release/plugins/VorlixInstrument.so" "$root/build/release/plugins/VorlixControl.so" "$HOME/.vst/"
    echo "Installed VorlixInstrument.so and VorlixControl.so into $HOME/.vst"
}

# The fuzz targets (tests/fuzz), built with clang; ctest runs each for the
# given number of seconds.
fuzz() { # seconds
    configure_and_build fuzz -DVORLIX_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVORLIX_FUZZ_SECONDS="$1"
    UBSAN_OPTIONS=print_stacktrace=1 run_tests fuzz
}

run_tests() { # folder, then extra ctest arguments
    local dir="$1"; shift
    (cd "$root/build/$dir" && xvfb-run -a ctest --output-on-failure -j "$jobs" "$@")
}

install_packages

case "$mode" in
    install)
        configure_and_build release -DVORLIX_TESTS=OFF -DVORLIX_BENCH=OFF
        install_plugins
        ;;
    test)
        configure_and_build release
        install_plugins
        run_tests release
        # The core and the hosting harness again under the sanitizers.
        configure_and_build asan -DWITH_ADDRESS_SANITIZER=ON -DVORLIX_BENCH=OFF
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests asan
        configure_and_build tsan -DWITH_THREAD_SANITIZER=ON -DVORLIX_BENCH=OFF -DVORLIX_PLUGINS=OFF
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_tests tsan
        fuzz "$test_fuzz_seconds"
        ;;
    fuzz)
        fuzz "${2:-3600}"
        ;;
    bench)
        configure_and_build release
        cmake --build "$root/build/release" --target bench
        ;;
    *)
        echo "usage: $0 [install|test|bench|fuzz [seconds]]" >&2
        exit 2
        ;;
esac
