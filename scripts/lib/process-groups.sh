# Sourced by the checks that start servers, X displays or programs in the background: each is
# started in a process group of its own, so that stopping it stops everything it started
# (xvfb-run's X server, a program's own children), and stop_all_groups, run on exit, leaves
# nothing running.

started_groups=()

# start_group <log> <command> [args...]: runs the command in the background as the leader of a
# new session (so its process id is its group's id); sets last_group.
start_group() {
    local log=$1
    shift
    setsid "$@" >"$log" 2>&1 </dev/null &
    last_group=$!
    started_groups+=("$last_group")
}

# stop_group <id> [signal]: asks the whole group to end (TERM, or the signal given: INT lets a
# recorder finish its file), then makes it.
stop_group() {
    local group=$1 signal=${2:-TERM} i
    kill "-$signal" -- "-$group" 2>/dev/null || { wait "$group" 2>/dev/null || true; return 0; }
    for i in $(seq 1 50); do
        kill -0 -- "-$group" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL -- "-$group" 2>/dev/null || true
    wait "$group" 2>/dev/null || true
}

stop_all_groups() {
    local group
    for group in "${started_groups[@]}"; do stop_group "$group"; done
    started_groups=()
}
