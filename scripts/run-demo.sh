#!/usr/bin/env bash
# Builds Tessaly Client and runs it against a demo FTP server on 127.0.0.1 (scripts/ftpd.py).
#
# usage: scripts/run-demo.sh [--keep]
#   --keep   leave the demo server running after the window is closed, until Ctrl-C
# The server listens on 127.0.0.1:2120, or on the first free port above it; TESSALY_DEMO_PORT
# changes where the search starts.
set -euo pipefail

cd "$(dirname "$0")/.."

keep=false
for arg in "$@"; do
    case "$arg" in
    --keep) keep=true ;;
    -h | --help)
        sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "run-demo: unknown argument: $arg" >&2
        exit 64
        ;;
    esac
done

say() { printf '\n==> %s\n' "$*"; }

say "Installing what is missing"
bash scripts/install-deps.sh

say "Building (build/, RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "${TESSALY_JOBS:-$(nproc)}"

cli=build/src/app/tessaly-cli
[[ -x "$cli" ]] || {
    echo "run-demo: $cli was not built" >&2
    exit 1
}

workdir=$(mktemp -d -t tessaly-demo.XXXXXX)
chmod 755 "$workdir"
server_pid=""
cleanup() {
    if [[ -n "$server_pid" ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts scripts/ftpd.py on $1; succeeds once it reports READY, fails when it exits first.
start_server() {
    local port=$1
    : >"$workdir/ready"
    /usr/bin/python3 scripts/ftpd.py --root "$workdir/root" --port "$port" --demo-tree \
        >"$workdir/ready" 2>"$workdir/ftpd.log" </dev/null &
    server_pid=$!
    for _ in $(seq 100); do
        if grep -q '^READY ' "$workdir/ready"; then
            return 0
        fi
        if ! kill -0 "$server_pid" 2>/dev/null; then
            wait "$server_pid" 2>/dev/null || true
            server_pid=""
            return 1
        fi
        sleep 0.1
    done
    echo "run-demo: the demo server on port $port did not report READY" >&2
    cat "$workdir/ftpd.log" >&2
    exit 1
}

say "Starting the demo FTP server"
port=${TESSALY_DEMO_PORT:-2120}
until start_server "$port"; do
    port=$((port + 1))
    if ((port > ${TESSALY_DEMO_PORT:-2120} + 100)); then
        echo "run-demo: no free port for the demo server; its last log:" >&2
        cat "$workdir/ftpd.log" >&2
        exit 1
    fi
done
cat <<EOF
Demo server (pid $server_pid) on 127.0.0.1:$port, serving $workdir/root
  anonymous:     ftp://127.0.0.1:$port/           (read-write)
  alice/secret:  ftp://alice:secret@127.0.0.1:$port/
  try:           curl ftp://127.0.0.1:$port/pub/hello.txt
  server log:    $workdir/ftpd.log
EOF

status=0
run() {
    printf '\n$ %s\n' "$*"
    local rc=0
    "$@" </dev/null || rc=$?
    echo "(exit status $rc)"
    ((rc == 0)) || status=1
}

say "Running tessaly-cli against the demo server (a quick check of the engine)"
run "$cli" "127.0.0.1:$port" ls
run "$cli" --user alice --pass secret "127.0.0.1:$port" cd pub ls up ls

gui=build/src/app/tessaly
[[ -x "$gui" ]] || {
    echo "run-demo: $gui was not built" >&2
    exit 1
}
say "Starting the desktop program, connected to the demo server"
cat <<EOF
The window opens on ftp://127.0.0.1:$port/ (anonymous). Double-click a directory to open it; the up
button beside the path goes back. To log in as alice, type into the Quick Connect bar under the
toolbar Host 127.0.0.1, Port $port, User alice, Pass secret, and press Enter.
The demo server stops when you close the window.
EOF
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    "$gui" "ftp://127.0.0.1:$port/" </dev/null || status=1
else
    echo "run-demo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open;" >&2
    echo "          run $gui ftp://127.0.0.1:$port/ from a desktop session, with the demo server kept by --keep." >&2
fi

if $keep; then
    say "The demo server keeps running on 127.0.0.1:$port; press Ctrl-C to stop it"
    wait "$server_pid" || true
fi

exit "$status"
