#!/usr/bin/env bash
# Installs the built plug-in twice into a temporary home with scripts/install.sh,
# checks every file against the build, uninstalls once with the uninstaller the
# install left, and checks that nothing of the product is left and nothing of
# the user's was touched.
#   install_roundtrip.sh SOURCE_DIR BUILD_DIR SETTINGS_PATH_TOOL
# The tool prints where the plug-in keeps the user's settings for a given HOME.
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
settings_path_tool="$3"
artefacts="$build/Gallivant_artefacts/Release"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
failures=0
passes=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"; shift
    if "$@"; then passes=$((passes + 1)); echo "ok: $what"
    else failures=$((failures + 1)); echo "FAIL: $what"; fi
}
snapshot() { # every file with its checksum, and every folder, relative to the home
    (cd "$home" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum
     cd "$home" && find . -type d | LC_ALL=C sort | sed 's|$|/|')
}

data="$home/.local/share/Quillwort/Gallivant v2"
settings="$(HOME="$home" "$settings_path_tool")"
[[ "$settings" == "$home"/* ]] || { echo "FAIL: the settings file $settings is not in the home"; exit 1; }
# The user's own things, some inside the product's folders.
mkdir -p "$data/Presets/User" "$data/Presets/Factory" "$(dirname "$settings")" \
         "$home/.vst3/Other.vst3/Contents" "$home/.local/bin" "$home/.local/share/doc/other"
echo '<Quillwort product="Gallivant v2"/>' > "$data/Presets/User/Mine.qw"
echo '<Quillwort product="Gallivant v2"/>' > "$data/Presets/Factory/My Tweak.qw"
echo '<PROPERTIES><VALUE name="EditorScale" val="1.5"/></PROPERTIES>' > "$settings"
echo 'another plug-in' > "$home/.vst3/Other.vst3/Contents/plugin.so"
echo '#!/bin/sh' > "$home/.local/bin/other-tool"
echo 'other documentation' > "$home/.local/share/doc/other/README"
before="$(snapshot)"

install_once() {
    HOME="$home" GALLIVANT_INSTALL_ONLY=1 GALLIVANT_BUILD_DIR="$build" bash "$source_dir/scripts/install.sh"
}
install_once > "$home.first.log" 2>&1 || { cat "$home.first.log"; echo "FAIL: first install"; exit 1; }
# A file an older build left in the bundle goes with the next install.
touch "$home/.vst3/QuillwortGallivant2.vst3/Contents/left-by-an-older-build"
install_once > "$home.log" 2>&1 || { cat "$home.log"; echo "FAIL: second install"; exit 1; }
cat "$home.log"
rm -f "$home.first.log" "$home.log"

same_tree() { diff -r "$1" "$2" > /dev/null; }
check "VST3 bundle is the built one" same_tree "$artefacts/VST3/QuillwortGallivant2.vst3" "$home/.vst3/QuillwortGallivant2.vst3"
check "LV2 bundle is the built one" same_tree "$artefacts/LV2/QuillwortGallivant2.lv2" "$home/.lv2/QuillwortGallivant2.lv2"
check "LV2 presets bundle is the built one" \
    same_tree "$build/HostPresets/LV2/QuillwortGallivant2Presets.lv2" "$home/.lv2/QuillwortGallivant2Presets.lv2"
check "VST3 presets are in the VST3 preset folder" \
    same_tree "$build/HostPresets/VST3/linux" "$home/.vst3/presets/Quillwort/Gallivant v2"
check "a VST3 preset for each factory preset" \
    test "$(ls "$home/.vst3/presets/Quillwort/Gallivant v2" | sed 's/\.vstpreset$//')" = \
         "$(ls "$source_dir/resources/presets/Factory" | sed 's/\.qw$//')"
if [[ -f "$artefacts/CLAP/QuillwortGallivant2.clap" ]]; then
    check "CLAP is the built one" cmp -s "$artefacts/CLAP/QuillwortGallivant2.clap" "$home/.clap/QuillwortGallivant2.clap"
fi
check "Standalone app is installed as gallivant" cmp -s "$artefacts/Standalone/QuillwortGallivant2" "$home/.local/bin/gallivant"
check "gallivant and gallivant-render are executable" test -x "$home/.local/bin/gallivant" -a -x "$home/.local/bin/gallivant-render"
check "gallivant-render runs from the install" "$home/.local/bin/gallivant-render" --help
for preset in "$source_dir"/resources/presets/Factory/*.qw; do
    check "factory preset $(basename "$preset")" cmp -s "$preset" "$data/Presets/Factory/$(basename "$preset")"
done
# The plug-in reads no audio files, so it carries no codecs; the renderer does.
check "the plug-in carries no FLAC or Ogg Vorbis code" \
    bash -c '! grep -aqE "FLAC file|Ogg-Vorbis file" "$1"' _ "$home/.vst3/QuillwortGallivant2.vst3/Contents/x86_64-linux/QuillwortGallivant2.so"
check "the renderer does" grep -aq "Ogg-Vorbis file" "$home/.local/bin/gallivant-render"
check "licence beside the documentation" cmp -s "$source_dir/LICENSE" "$home/.local/share/doc/gallivant-v2/LICENSE"
check "the typeface's licence too" cmp -s "$source_dir/resources/fonts/OFL.txt" "$home/.local/share/doc/gallivant-v2/OSP-DIN-LICENSE.txt"
check "the user's preset in the factory folder is still there" test -f "$data/Presets/Factory/My Tweak.qw"

uninstall_log="$(HOME="$home" bash "$data/uninstall.sh")"
echo "$uninstall_log"
for said in ".vst3/QuillwortGallivant2.vst3/Contents/x86_64-linux/QuillwortGallivant2.so" \
            ".lv2/QuillwortGallivant2.lv2/" ".local/bin/gallivant" ".local/bin/gallivant-render" \
            ".local/share/Quillwort/Gallivant v2/Presets/Factory/Default.qw" ".local/share/doc/gallivant-v2/LICENSE" \
            ".lv2/QuillwortGallivant2Presets.lv2/manifest.ttl" ".vst3/presets/Quillwort/Gallivant v2/Default.vstpreset"; do
    check "the uninstaller says it removed $said" grep -qF "removed $said" <<< "$uninstall_log"
done
# Where the settings really are, in the uninstaller's words and the README's.
check "the uninstaller says it kept the settings" grep -qF "Kept your settings in $(dirname "$settings")" <<< "$uninstall_log"
check "the README names the settings file" grep -qF "~/${settings#"$home"/}" "$source_dir/README.md"

after="$(snapshot)"
# Folders that other programs share may stay behind, empty.
extra="$(comm -13 <(echo "$before") <(echo "$after") | grep -vxF -e './.lv2/' -e './.clap/' || true)"
missing="$(comm -23 <(echo "$before") <(echo "$after"))"
check "nothing of the product is left" test -z "$extra"
[[ -z "$extra" ]] || echo "left behind:"$'\n'"$extra"
check "everything of the user's is there, unchanged" test -z "$missing"
[[ -z "$missing" ]] || echo "missing or changed:"$'\n'"$missing"

again="$(HOME="$home" bash "$source_dir/scripts/uninstall.sh")"
check "a second uninstall finds nothing to do" grep -q "not installed" <<< "$again"

echo "$passes passed, $failures failed"
((failures == 0))
