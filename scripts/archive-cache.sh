# Sourced by scripts/juce-upstream.sh and scripts/clap-module.sh: unpacks a
# source archive kept beside the checkout, once per checksum, into a cache
# outside it (GALLIVANT_JUCE_CACHE, default /var/cache/gallivant-juce, or
# ~/.cache/gallivant-juce when that is not writable).
#
#   unpack_cached NAME SHA256 TOP MARKER DIR...
# looks for the archive NAME in the DIRs in order, checks its SHA-256, unpacks
# it and prints the folder TOP it holds, which must contain the file MARKER.
# Status 3 when no DIR has the archive, 4 when its checksum differs, 1 when it
# holds no TOP/MARKER; the reason goes to stderr.
unpack_cached() {
    local name="$1" sha="$2" top="$3" marker="$4" dir archive="" actual work cache source_dir
    shift 4
    cache="${GALLIVANT_JUCE_CACHE:-/var/cache/gallivant-juce}"
    if ! mkdir -p "$cache" 2>/dev/null || [[ ! -w "$cache" ]]; then
        cache="${XDG_CACHE_HOME:-$HOME/.cache}/gallivant-juce"
        mkdir -p "$cache" || return 1
    fi
    source_dir="$cache/$sha/$top"
    if [[ -f "$source_dir/.unpacked" ]]; then
        echo "$source_dir"
        return 0
    fi

    for dir in "$@"; do
        if [[ -f "$dir/$name" ]]; then
            archive="$dir/$name"
            break
        fi
    done
    if [[ -z "$archive" ]]; then
        echo "no $name in $*" >&2
        return 3
    fi
    actual="$(sha256sum "$archive" | cut -d' ' -f1)"
    if [[ "$actual" != "$sha" ]]; then
        echo "$archive has checksum $actual, expected $sha" >&2
        return 4
    fi

    # Unpacked beside the final folder and moved in place, so an interrupted
    # run leaves nothing that looks finished.
    work="$(mktemp -d "$cache/unpack.XXXXXX")" || return 1
    if ! tar -xJf "$archive" -C "$work" || [[ ! -f "$work/$top/$marker" ]]; then
        rm -rf "$work"
        echo "$archive holds no $top/$marker" >&2
        return 1
    fi
    touch "$work/$top/.unpacked"
    mkdir -p "$cache/$sha" && rm -rf "$source_dir" && mv "$work/$top" "$source_dir" || { rm -rf "$work"; return 1; }
    rm -rf "$work"
    echo "$source_dir"
}
