#!/usr/bin/env bash
# The README's picture must be what the current code draws. After a visual
# change, refresh it with: <build>/tools/snapshot/gallivant_snapshot docs/editor.png
set -euo pipefail

TOOL="$1"
PICTURE="$2"

HOME="$(mktemp -d)"
export HOME
trap 'rm -rf "$HOME"' EXIT

"$TOOL" "$HOME/editor.png"
if ! cmp -s "$HOME/editor.png" "$PICTURE"; then
    echo "FAIL: $PICTURE is not what the editor draws now; refresh it with: $TOOL $PICTURE" >&2
    exit 1
fi
echo "the README picture is current"
