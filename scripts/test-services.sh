# Test services shared by the test command and by developers: a private Xvfb display and a JACK
# server with the dummy driver (48000 Hz, period 256, no real-time scheduling, a 5 s client time-out
# so that a loaded machine does not refuse clients). Source this file.
#
# start_test_services exports DISPLAY and JACK_DEFAULT_SERVER, or, when either service does not
# start, stops what it started, prints why and returns 1. The lock files in /tmp do not show every
# display in use: an X server of another mount namespace sharing this network namespace (a
# container or chroot, another user's private /tmp) holds the display's abstract socket unseen, and
# a client asking for that display reaches the other server. So Xvfb picks a free display itself
# (-displayfd), and for each service the listening socket must belong to the process started here.

# True when process $1 holds a listening Unix socket whose path (an abstract one starts with @) is $2.
_zolv_holds_listening_socket() {
    local pid=$1 path=$2 inodes link
    inodes=$(awk -v path="$path" '$8 == path && $6 == "01" { print $7 }' /proc/net/unix)
    [ -n "$inodes" ] || return 1
    for link in /proc/"$pid"/fd/*; do
        link=$(readlink "$link" 2>/dev/null) || continue
        case "$link" in
            socket:\[*\])
                link=${link#socket:[}
                link=${link%]}
                grep -qx "$link" <<<"$inodes" && return 0
                ;;
        esac
    done
    return 1
}

_zolv_test_services_fail() {
    echo "test services: $1" >&2
    [ -n "${2:-}" ] && [ -s "$2" ] && sed 's/^/    /' "$2" >&2
    stop_test_services
    return 1
}

start_test_services() {
    ZOLV_XVFB_PID=
    ZOLV_JACK_PID=
    local xvfb_log=/tmp/zolv-xvfb-$$.log jack_log=/tmp/zolv-jack-$$.log display_file
    display_file=$(mktemp /tmp/zolv-xvfb-display-XXXXXX) || return 1
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >"$xvfb_log" 2>&1 &
    ZOLV_XVFB_PID=$!
    # Xvfb writes the display's number and a line end once it accepts clients. A loaded machine can
    # take seconds to start either server: wait up to 20 s for each.
    local display_number=
    for _ in $(seq 1 400); do
        if [ "$(wc -l <"$display_file")" -ge 1 ]; then
            display_number=$(head -n 1 "$display_file")
            break
        fi
        kill -0 "$ZOLV_XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    rm -f "$display_file"
    case "$display_number" in
        '' | *[!0-9]*) _zolv_test_services_fail "Xvfb did not start" "$xvfb_log"; return 1 ;;
    esac
    # Clients try the abstract socket first, then the file (an Xvfb built without abstract sockets
    # only has the file).
    local abstract="@/tmp/.X11-unix/X$display_number" own_socket=0
    if _zolv_holds_listening_socket "$ZOLV_XVFB_PID" "$abstract"; then
        own_socket=1
    elif ! awk -v path="$abstract" '$8 == path { found = 1 } END { exit !found }' /proc/net/unix \
        && _zolv_holds_listening_socket "$ZOLV_XVFB_PID" "/tmp/.X11-unix/X$display_number"; then
        own_socket=1
    fi
    if [ "$own_socket" != 1 ]; then
        _zolv_test_services_fail "display :$display_number does not belong to the Xvfb started here" "$xvfb_log"
        return 1
    fi
    export DISPLAY=":$display_number"

    # A name no server answers to yet; the server that then answers must be the one started here.
    # jack_lsp gets the name through the environment: Debian 12's jack_lsp aborts on a corrupted
    # heap when its -s option names a server with a name of some lengths (24 characters, say).
    local jack_name="zolv-test-$$-$RANDOM$RANDOM"
    if JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$jack_name" jack_lsp >/dev/null 2>&1; then
        _zolv_test_services_fail "another JACK server already answers to $jack_name"
        return 1
    fi
    export JACK_DEFAULT_SERVER="$jack_name"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -t 5000 -d dummy -r 48000 -p 256 >"$jack_log" 2>&1 &
    ZOLV_JACK_PID=$!
    local jack_ready=0
    for _ in $(seq 1 400); do
        if JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1; then
            jack_ready=1
            break
        fi
        kill -0 "$ZOLV_JACK_PID" 2>/dev/null || break
        sleep 0.05
    done
    if [ "$jack_ready" != 1 ]; then
        _zolv_test_services_fail "the JACK dummy server did not start" "$jack_log"
        return 1
    fi
    if ! _zolv_holds_listening_socket "$ZOLV_JACK_PID" "/dev/shm/jack_${JACK_DEFAULT_SERVER}_$(id -u)_0"; then
        _zolv_test_services_fail "the JACK server answering to $JACK_DEFAULT_SERVER is not the one started here" "$jack_log"
        return 1
    fi
    export ZOLV_TEST_JACK=1
}

stop_test_services() {
    [ -n "${ZOLV_JACK_PID:-}" ] && kill "$ZOLV_JACK_PID" 2>/dev/null && wait "$ZOLV_JACK_PID" 2>/dev/null
    [ -n "${ZOLV_XVFB_PID:-}" ] && kill "$ZOLV_XVFB_PID" 2>/dev/null && wait "$ZOLV_XVFB_PID" 2>/dev/null
    ZOLV_JACK_PID=
    ZOLV_XVFB_PID=
    return 0
}
