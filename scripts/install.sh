#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds in Release and installs for the current user:
# VST3 to ~/.vst3, LV2 to ~/.lv2, the Standalone app and gallivant-render to ~/.local/bin,
# and the factory presets to the product's preset folder.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${GALLIVANT_BUILD_DIR:-$ROOT/build}"

bash scripts/deps.sh

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j"$(nproc)" --target Gallivant_VST3 Gallivant_LV2 Gallivant_Standalone gallivant-render

ARTEFACTS="$BUILD/Gallivant_artefacts/Release"
VST3_DIR="$HOME/.vst3"
LV2_DIR="$HOME/.lv2"
BIN_DIR="$HOME/.local/bin"
PRESET_DIR="$HOME/.local/share/Quillwort/Gallivant v2/Presets"

mkdir -p "$VST3_DIR" "$LV2_DIR" "$BIN_DIR" "$PRESET_DIR/Factory" "$PRESET_DIR/User"

rm -rf "$VST3_DIR/QuillwortGallivant2.vst3" "$LV2_DIR/QuillwortGallivant2.lv2"
cp -R "$ARTEFACTS/VST3/QuillwortGallivant2.vst3" "$VST3_DIR/"
cp -R "$ARTEFACTS/LV2/QuillwortGallivant2.lv2" "$LV2_DIR/"
install -m 755 "$ARTEFACTS/Standalone/QuillwortGallivant2" "$BIN_DIR/gallivant"
install -m 755 "$(find "$BUILD/tools" -type f -name gallivant-render -perm -u+x | head -n1)" "$BIN_DIR/gallivant-render"

# Factory presets are replaced; the User folder is never touched.
cp resources/presets/Factory/*.qw "$PRESET_DIR/Factory/"

echo
echo "Installed Gallivant v2:"
echo "  VST3        $VST3_DIR/QuillwortGallivant2.vst3"
echo "  LV2         $LV2_DIR/QuillwortGallivant2.lv2"
echo "  Standalone  $BIN_DIR/gallivant"
echo "  Renderer    $BIN_DIR/gallivant-render"
echo "  Presets     $PRESET_DIR/Factory ($(ls "$PRESET_DIR/Factory" | wc -l) files), your own in $PRESET_DIR/User"
case ":$PATH:" in
    *":$BIN_DIR:"*) ;;
    *) echo "  Note: add $BIN_DIR to your PATH to start 'gallivant' and 'gallivant-render' by name." ;;
esac
