#!/usr/bin/env bash
# Builds the Windows x64 installer from the Windows cross-build with NSIS:
#   scripts/build-installer.sh [BUILD_WIN] [--aax BUNDLE] [--presets FOLDER] [--out FILE]
# BUILD_WIN defaults to build-win (scripts/build-windows.sh makes it). The AAX
# bundle is taken from the build when one was built there, or from --aax. The
# VST3 presets for Windows come from the Linux build (build/HostPresets/VST3/windows,
# target gallivant_host_presets), or from --presets.
# The installer is BUILD_WIN/Gallivant-v2-<version>-win64-setup.exe unless --out says.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-win"
aax=""
out=""
presets="$root/build/HostPresets/VST3/windows"
while (($#)); do
    case "$1" in
        --aax) aax="${2:?--aax needs a bundle}"; shift 2 ;;
        --out) out="${2:?--out needs a file}"; shift 2 ;;
        --presets) presets="${2:?--presets needs a folder}"; shift 2 ;;
        -*) echo "build-installer: unknown option $1" >&2; exit 2 ;;
        *) build="$1"; shift ;;
    esac
done

die() { echo "build-installer: $*" >&2; exit 1; }
command -v makensis >/dev/null || die "makensis not found (install Debian's nsis)"

version="$(sed -n 's/^project(Gallivant VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "no project version in CMakeLists.txt"
artefacts="$build/Gallivant_artefacts/Release"
vst3="$artefacts/VST3/QuillwortGallivant2.vst3"
[[ -d "$vst3" ]] || die "no Windows VST3 at $vst3 (run scripts/build-windows.sh)"
compgen -G "$presets/*.vstpreset" > /dev/null \
    || die "no VST3 presets in $presets (cmake --build build --target gallivant_host_presets)"
if [[ -z "$aax" && -d "$artefacts/AAX/QuillwortGallivant2.aaxplugin" ]]; then
    aax="$artefacts/AAX/QuillwortGallivant2.aaxplugin"
fi
out="${out:-$build/Gallivant-v2-$version-win64-setup.exe}"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
install_nsh="$work/install.nsh"
remove_nsh="$work/remove.nsh"
: > "$install_nsh"
: > "$remove_nsh"
folders=()

windows_path() { local p="${1//\//\\}"; echo "${p%\\}"; }
checked_name() {
    [[ "$1" != *[\"\$\`]* ]] || die "file name not allowed in the installer: $1"
}

# add_tree SOURCE_FOLDER DESTINATION: the folder's whole content, the folder itself included
add_tree() {
    local source="$1" dest="$2" dir file rel
    while IFS= read -r dir; do
        rel="${dir#"$source"}"
        checked_name "$rel"
        echo "    SetOutPath \"$dest$(windows_path "$rel")\"" >> "$install_nsh"
        while IFS= read -r file; do
            checked_name "$file"
            echo "    File \"$file\"" >> "$install_nsh"
            echo "    Delete \"$dest$(windows_path "${file#"$source"}")\"" >> "$remove_nsh"
        done < <(find "$dir" -maxdepth 1 -type f | LC_ALL=C sort)
        folders+=("$dest$(windows_path "$rel")")
    done < <(find "$source" -type d | LC_ALL=C sort)
}

# add_files DESTINATION FILE...: files into one folder under their own names
add_files() {
    local dest="$1" file
    shift
    echo "    SetOutPath \"$dest\"" >> "$install_nsh"
    for file in "$@"; do
        checked_name "$file"
        echo "    File \"/oname=$(basename "$file")\" \"$file\"" >> "$install_nsh"
        echo "    Delete \"$dest\\$(basename "$file")\"" >> "$remove_nsh"
    done
    folders+=("$dest")
}

add_tree "$vst3" "\$COMMONFILES64\\VST3\\$(basename "$vst3")"
if [[ -n "$aax" ]]; then
    [[ -d "$aax" ]] || die "no AAX bundle at $aax"
    aax_dest="\$COMMONFILES64\\Avid\\Audio\\Plug-Ins\\$(basename "$aax")"
    add_tree "$(cd "$aax" && pwd)" "$aax_dest"
    # The bundle's folder icon shows only with desktop.ini and the folder marked as system files.
    if [[ -f "$aax/desktop.ini" ]]; then
        echo "    SetFileAttributes \"$aax_dest\\desktop.ini\" SYSTEM" >> "$install_nsh"
        echo "    SetFileAttributes \"$aax_dest\" SYSTEM" >> "$install_nsh"
    fi
fi
# The CLAP when the build made one (with the CLAP module), where CLAP hosts look.
if [[ -f "$artefacts/CLAP/QuillwortGallivant2.clap" ]]; then
    add_files "\$COMMONFILES64\\CLAP" "$artefacts/CLAP/QuillwortGallivant2.clap"
fi
add_files "\$INSTDIR\\Presets\\Factory" "$root"/resources/presets/Factory/*.qw
folders+=("\$INSTDIR\\Presets")
# Where VST3 hosts look for a maker's presets for all users (ProgramData).
add_files "\$APPDATA\\VST3 Presets\\Quillwort\\Gallivant v2" "$presets"/*.vstpreset
folders+=("\$APPDATA\\VST3 Presets\\Quillwort" "\$APPDATA\\VST3 Presets")
# Windows line ends, for the licence page and for Notepad.
sed 's/\r*$/\r/' "$root/LICENSE" > "$work/LICENSE.txt"
sed 's/\r*$/\r/' "$root/resources/fonts/OFL.txt" > "$work/OSP-DIN-LICENSE.txt"
add_files "\$INSTDIR" "$work/LICENSE.txt" "$work/OSP-DIN-LICENSE.txt"

{
    echo "!macro InstallFiles"
    cat "$install_nsh"
    echo "!macroend"
    echo "!macro RemoveFiles"
    cat "$remove_nsh"
    # Deepest folders first; RMDir leaves any that still hold something.
    printf '%s\n' "${folders[@]}" | LC_ALL=C sort -u | awk '{ print length($0) "\t" $0 }' | sort -k1,1nr -s \
        | cut -f2- | sed 's/.*/    RMDir "&"/'
    echo "!macroend"
} > "$work/files.nsh"

makensis -V2 -NOCD \
    "-DVERSION=$version" "-DOUT_FILE=$out" "-DLICENSE_FILE=$work/LICENSE.txt" "-DFILES_NSH=$work/files.nsh" \
    "$root/packaging/windows/installer.nsi"
echo "build-installer: $out ($(du -k "$out" | cut -f1) KiB$([[ -n "$aax" ]] && echo ", with the AAX"))"
