# Test services shared by the test command and by developers: a private Xvfb display and a JACK
# server with the dummy driver (48000 Hz, period 256, no real-time scheduling, a 5 s client time-out
# so that a loaded machine does not refuse clients). Source this file.

start_test_services() {
    local display_number
    for display_number in $(seq 90 140); do
        if [ ! -e "/tmp/.X11-unix/X$display_number" ] && [ ! -e "/tmp/.X$display_number-lock" ]; then
            break
        fi
    done
    Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp >/tmp/zolv-xvfb-$$.log 2>&1 &
    ZOLV_XVFB_PID=$!
    export DISPLAY=":$display_number"
    # A loaded machine can take seconds to start either server: wait up to 20 s for each.
    for _ in $(seq 1 400); do
        [ -e "/tmp/.X11-unix/X$display_number" ] && break
        sleep 0.05
    done
    [ -e "/tmp/.X11-unix/X$display_number" ] || echo "test services: Xvfb did not start on :$display_number" >&2

    export JACK_DEFAULT_SERVER="zolv-test-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -t 5000 -d dummy -r 48000 -p 256 >/tmp/zolv-jack-$$.log 2>&1 &
    ZOLV_JACK_PID=$!
    local jack_ready=0
    for _ in $(seq 1 400); do
        if jack_lsp -s "$JACK_DEFAULT_SERVER" >/dev/null 2>&1; then jack_ready=1; break; fi
        sleep 0.05
    done
    [ "$jack_ready" = 1 ] || echo "test services: the JACK dummy server did not start" >&2
    export ZOLV_TEST_JACK=1
}

stop_test_services() {
    [ -n "${ZOLV_JACK_PID:-}" ] && kill "$ZOLV_JACK_PID" 2>/dev/null && wait "$ZOLV_JACK_PID" 2>/dev/null
    [ -n "${ZOLV_XVFB_PID:-}" ] && kill "$ZOLV_XVFB_PID" 2>/dev/null && wait "$ZOLV_XVFB_PID" 2>/dev/null
    return 0
}
