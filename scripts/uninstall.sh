#!/usr/bin/env bash
# Removes what scripts/install.sh (or `cmake --install`) put in the home folder,
# file by file from the list the install keeps, and says what it removed. Your
# own presets (Presets/User) and settings (~/Quillwort/Gallivant v2) stay.
#   scripts/uninstall.sh [--prefix DIR]     (default: $HOME)
set -euo pipefail

prefix="$HOME"
while (($#)); do
    case "$1" in
        --prefix) prefix="${2:?--prefix needs a folder}"; shift 2 ;;
        -h|--help) sed -n '2,5s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "uninstall: unknown argument $1" >&2; exit 2 ;;
    esac
done
prefix="${prefix%/}"

data_dir="$prefix/.local/share/Quillwort/Gallivant v2"
manifest="$data_dir/installed-files.txt"
if [[ ! -f "$manifest" ]]; then
    echo "Gallivant v2 is not installed in $prefix (no $manifest)."
    echo "An install made before the uninstaller existed keeps no list: run scripts/install.sh once, then this."
    exit 0
fi

# Shared folders that other programs use too: emptied, never removed.
keep=("$prefix" "$prefix/.vst3" "$prefix/.lv2" "$prefix/.clap" "$prefix/.local" "$prefix/.local/bin"
      "$prefix/.local/share" "$prefix/.local/share/doc")
is_kept() {
    local k
    for k in "${keep[@]}"; do [[ "$1" == "$k" ]] && return 0; done
    return 1
}

# Refuse a list that names anything outside the prefix.
while IFS= read -r entry; do
    [[ -z "$entry" ]] && continue
    case "$entry" in
        "$prefix"/*) ;;
        *) echo "uninstall: $manifest names $entry, outside $prefix; nothing removed" >&2; exit 1 ;;
    esac
    [[ "/$entry/" == *"/../"* ]] && { echo "uninstall: $manifest names $entry; nothing removed" >&2; exit 1; }
done < "$manifest"

files=()
folders=()
while IFS= read -r entry; do
    [[ -z "$entry" ]] && continue
    if [[ "$entry" == */ ]]; then folders+=("${entry%/}"); else files+=("$entry"); fi
done < "$manifest"

removed=0
parents=()
echo "Removing Gallivant v2 from $prefix:"
for file in "${files[@]}"; do
    [[ "$file" == "$manifest" ]] && continue
    if [[ -f "$file" || -L "$file" ]]; then
        rm -f -- "$file"
        echo "  removed ${file#"$prefix"/}"
        removed=$((removed + 1))
    fi
    parents+=("$(dirname -- "$file")")
done
rm -f -- "$manifest"
parents+=("$data_dir")

# Folders the install made go when they are empty: a bundle's inner folders,
# the factory folder, and the User folder only if it holds nothing of yours.
remove_if_empty() {
    local dir="$1"
    while [[ "$dir" == "$prefix"/* ]] && ! is_kept "$dir" && [[ -d "$dir" ]] \
          && [[ -z "$(ls -A -- "$dir")" ]]; do
        rmdir -- "$dir"
        echo "  removed ${dir#"$prefix"/}/"
        dir="$(dirname -- "$dir")"
    done
}
for dir in "${folders[@]}"; do remove_if_empty "$dir"; done
# Deepest first, so a bundle's folders go before the bundle itself.
while IFS= read -r dir; do
    remove_if_empty "$dir"
done < <(printf '%s\n' "${parents[@]}" | sort -u | awk '{ print gsub("/", "/"), $0 }' | sort -k1,1nr | cut -d' ' -f2-)

echo "Removed $removed files of Gallivant v2."
if [[ -d "$data_dir/Presets/User" ]]; then
    echo "Kept your own presets in $data_dir/Presets/User."
fi
# Where the plug-in keeps the editor's size.
settings_dir="$prefix/Quillwort/Gallivant v2"
if [[ -d "$settings_dir" ]]; then
    echo "Kept your settings in $settings_dir."
fi
