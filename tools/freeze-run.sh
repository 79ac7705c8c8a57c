#!/bin/sh
# Runs a command in a process group of its own and freezes the whole group
# (SIGSTOP) for 120 ms of every 200 ms until it ends: every thread of a test
# then stops at any point of its work, as on a machine far busier than CI's.
# Exits with the command's status.
#
#   taskset -c 0,1 tools/freeze-run.sh xvfb-run -a build/release/tests/vorlix_tests --gtest_filter='EditorMenus.*'
set -u
frozen_ms=120
running_ms=80
setsid "$@" &
group=$!
# Running (or stopped), not yet ended: an ended child stays a zombie until
# the wait below.
alive() {
    state=$(ps -o stat= -p "$group" 2>/dev/null) || return 1
    case "$state" in Z*) return 1 ;; esac
}
while alive; do
    kill -STOP -- "-$group" 2>/dev/null || break
    sleep "0.$frozen_ms"
    kill -CONT -- "-$group" 2>/dev/null || break
    sleep "0.0$running_ms"
done
wait "$group"
