#!/usr/bin/env bash
# Installs Gallivant v2 from this folder for the current user: the VST3 to
# ~/.vst3, the LV2 to ~/.lv2, the Standalone app (gallivant) and gallivant-render
# to ~/.local/bin, the factory presets where the plug-in reads them, the licence
# to ~/.local/share/doc/gallivant-v2. No root, compiler or package manager: it
# copies the files of home/ into your home folder and keeps their list for
# uninstall.sh, as building from source does.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
files="$here/home"
data_rel=".local/share/Quillwort/Gallivant v2"
prefix="${HOME:?HOME is not set}"
prefix="${prefix%/}"

arch="$(cat "$here/ARCHITECTURE")"
machine="$(uname -m)"
[[ "$machine" == arm64 ]] && machine=aarch64
if [[ "$machine" != "$arch" ]]; then
    echo "This archive is for $arch Linux; this computer is $machine." >&2
    echo "Download the archive for $machine, or build from source." >&2
    exit 1
fi

# An installed plug-in bundle is replaced whole, so no file of an older version
# lingers in it; everything else in those folders (other plug-ins, presets) stays.
for bundle in "$files"/.vst3/*.vst3 "$files"/.lv2/*.lv2 "$files"/.clap/*.clap; do
    [[ -e "$bundle" ]] || continue
    folder="$(basename "$(dirname "$bundle")")"
    rm -rf -- "$prefix/$folder/$(basename "$bundle")"
done

manifest="$prefix/$data_rel/installed-files.txt"
earlier=""
[[ -f "$manifest" ]] && earlier="$(cat "$manifest")"
mkdir -p "$prefix"
cp -R -- "$files/." "$prefix/"
# The list of what is installed now and what earlier installs put there, with
# this home in front: what uninstall.sh removes.
{
    while IFS= read -r entry; do
        if [[ -n "$entry" ]]; then printf '%s/%s\n' "$prefix" "$entry"; fi
    done < "$files/$data_rel/installed-files.txt"
    if [[ -n "$earlier" ]]; then printf '%s\n' "$earlier"; fi
} | LC_ALL=C sort -u > "$manifest.new"
mv -f -- "$manifest.new" "$manifest"

bin_dir="$prefix/.local/bin"
preset_dir="$prefix/$data_rel/Presets"
echo "Installed Gallivant v2 ($arch):"
echo "  VST3        $prefix/.vst3/QuillwortGallivant2.vst3"
echo "  LV2         $prefix/.lv2/QuillwortGallivant2.lv2"
echo "  Standalone  $bin_dir/gallivant"
echo "  Renderer    $bin_dir/gallivant-render"
echo "  Presets     $preset_dir/Factory, your own in $preset_dir/User"
echo "  Licence     $prefix/.local/share/doc/gallivant-v2/LICENSE (GNU GPL v3)"
echo "To remove it: bash \"$prefix/$data_rel/uninstall.sh\""
case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) echo "Note: add $bin_dir to your PATH to start 'gallivant' and 'gallivant-render' by name." ;;
esac
