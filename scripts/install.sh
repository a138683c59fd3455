#!/usr/bin/env bash
# Sets up a Debian 12 machine with what building and running need, builds in
# Release and installs for the current user: VST3 to ~/.vst3, LV2 to ~/.lv2,
# the Standalone app and gallivant-render to ~/.local/bin, the factory presets
# to the product's preset folder and, for the hosts' preset menus, as LV2 and
# VST3 presets, and the licence to ~/.local/share/doc.
# scripts/uninstall.sh removes it all again.
# Environment: GALLIVANT_BUILD_DIR (default build-install),
# GALLIVANT_INSTALL_ONLY=1 installs an existing build without packages or building.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${GALLIVANT_BUILD_DIR:-$ROOT/build-install}"

if [[ "${GALLIVANT_INSTALL_ONLY:-0}" != 1 ]]; then
    bash scripts/deps.sh
    # Tests and benchmarks are for developers (scripts/test.sh); the renderer is built all the same.
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DGALLIVANT_BUILD_TESTS=OFF -DGALLIVANT_BUILD_BENCH=OFF
    targets=(Gallivant_VST3 Gallivant_LV2 Gallivant_Standalone gallivant-render gallivant_host_presets)
    # The CLAP when the CLAP module is given (GALLIVANT_CLAP_SOURCE, see scripts/clap-module.sh).
    if cmake --build "$BUILD" --target help | grep '^Gallivant_CLAP:' > /dev/null; then targets+=(Gallivant_CLAP); fi
    cmake --build "$BUILD" -j"$(nproc)" --target "${targets[@]}"
fi

cmake --install "$BUILD" --prefix "$HOME" > /dev/null

BIN_DIR="$HOME/.local/bin"
DATA_DIR="$HOME/.local/share/Quillwort/Gallivant v2"
PRESET_DIR="$DATA_DIR/Presets"
echo
echo "Installed Gallivant v2:"
echo "  VST3        $HOME/.vst3/QuillwortGallivant2.vst3"
echo "  LV2         $HOME/.lv2/QuillwortGallivant2.lv2"
[[ -f "$HOME/.clap/QuillwortGallivant2.clap" ]] && echo "  CLAP        $HOME/.clap/QuillwortGallivant2.clap"
echo "  Standalone  $BIN_DIR/gallivant"
echo "  Renderer    $BIN_DIR/gallivant-render"
echo "  Presets     $PRESET_DIR/Factory ($(find "$PRESET_DIR/Factory" -name '*.qw' | wc -l) files), your own in $PRESET_DIR/User"
echo "  In hosts    $HOME/.lv2/QuillwortGallivant2Presets.lv2 (LV2), $HOME/.vst3/presets/Quillwort/Gallivant v2 (VST3)"
echo "  Licence     $HOME/.local/share/doc/gallivant-v2/LICENSE (GNU GPL v3)"
echo "To remove it: bash \"$DATA_DIR/uninstall.sh\""
case ":$PATH:" in
    *":$BIN_DIR:"*) ;;
    *) echo "Note: add $BIN_DIR to your PATH to start 'gallivant' and 'gallivant-render' by name." ;;
esac
