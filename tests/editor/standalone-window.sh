#!/usr/bin/env bash
# Starts the Standalone app in a real X window. The window adds JUCE's frame,
# title bar (with the options button) and the muted-input notice around the
# editor, so the editor's own 530 x 440 is measured by what a scale-button
# click takes off the window: 0.2 of the width and of the height.
# Then the window is closed with its own close button and must exit with 0.
set -euo pipefail

APP="$1"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

HOME="$(mktemp -d)"
export HOME
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
    rm -rf "$HOME"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$APP" &
pid=$!

win=""
for _ in $(seq 150); do
    win="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)"
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the app exited before showing a window"
    sleep 0.2
done
[ -n "$win" ] || fail "no window appeared"

geometry() { xwininfo -id "$win" | awk '/ Width:/ { w = $2 } / Height:/ { h = $2 } END { print w, h }'; }
wait_for_size() {
    for _ in $(seq 50); do
        [ "$(geometry)" = "$1 $2" ] && return 0
        sleep 0.1
    done
    fail "window is $(geometry), expected $1 x $2"
}

sleep 0.5
read -r w0 h0 < <(geometry)
border=$(( (w0 - 530) / 2 ))
top=$(( h0 - 440 - border ))
echo "window ${w0} x ${h0}: editor 530 x 440 at (${border}, ${top})"
[ "$border" -ge 0 ] && [ "$border" -le 4 ] || fail "window width ${w0} does not hold a 530-wide editor"
[ "$top" -ge 0 ] || fail "window height ${h0} does not hold a 440-high editor"

# The top-left scale button: the editor shrinks to 424 x 352 and the frame stays.
xdotool mousemove --window "$win" $(( border + 5 )) $(( top + 5 )) click 1
wait_for_size $(( w0 - 106 )) $(( h0 - 88 ))
# The window is resized before the scale is written, so a busy machine may show
# the new size first.
settings="$HOME/Quillwort/Gallivant v2/Gallivant v2.settings"
for _ in $(seq 50); do
    grep -qs 'name="EditorScale" val="0.8' "$settings" && break
    sleep 0.1
done
grep -q 'name="EditorScale" val="0.8' "$settings" || fail "scale not stored in $settings"

# The bottom-right one, now at 0.8 scale, brings it back.
xdotool mousemove --window "$win" $(( border + 415 )) $(( top + 345 )) click 1
wait_for_size "$w0" "$h0"

# JUCE's own close button, at the right end of its 26-unit title bar.
xdotool mousemove --window "$win" $(( w0 - border - 13 )) $(( border + 13 )) click 1
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the app did not close from its close button"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the app exited with status $status"
echo "standalone window: sized, scaled and closed cleanly"
