#!/usr/bin/env bash
# Unpacks an upstream JUCE release archive (JUCE-<version>.tar.xz) outside the
# checkout, once per checksum, and prints the source folder to pass as
# GALLIVANT_JUCE_SOURCE.
#   scripts/juce-upstream.sh VERSION        (7.0.11 or 7.0.9)
# Archives are looked for in $GALLIVANT_JUCE_ARCHIVES, then ../shared/juce
# beside the checkout, then /work/shared/juce. Exit status 3 (with the reason on
# stderr) when no archive with the expected checksum is found.
# Environment: GALLIVANT_JUCE_CACHE (default /var/cache/gallivant-juce, or
# ~/.cache/gallivant-juce when that is not writable).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
version="${1:?usage: scripts/juce-upstream.sh VERSION}"

case "$version" in
    7.0.11) sha=10509b1a8d2facb2e66ad9e62dbe161b3e9c3cd227928fc5484fffebca826d6b ;;
    7.0.9)  sha=dccbd695c14897f8055c5f6d0865d54381d86a28d8f78ec86aef5b9e7723a8ea ;;
    *) echo "juce-upstream: no known checksum for JUCE $version" >&2; exit 2 ;;
esac

cache="${GALLIVANT_JUCE_CACHE:-/var/cache/gallivant-juce}"
if ! mkdir -p "$cache" 2>/dev/null || [[ ! -w "$cache" ]]; then
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/gallivant-juce"
    mkdir -p "$cache"
fi
source_dir="$cache/$sha/JUCE-$version"
if [[ -f "$source_dir/.unpacked" ]]; then
    echo "$source_dir"
    exit 0
fi

archive=""
for dir in ${GALLIVANT_JUCE_ARCHIVES:+"$GALLIVANT_JUCE_ARCHIVES"} "$root/../shared/juce" /work/shared/juce; do
    if [[ -f "$dir/JUCE-$version.tar.xz" ]]; then
        archive="$dir/JUCE-$version.tar.xz"
        break
    fi
done
if [[ -z "$archive" ]]; then
    echo "juce-upstream: no JUCE-$version.tar.xz (set GALLIVANT_JUCE_ARCHIVES to its folder)" >&2
    exit 3
fi
actual="$(sha256sum "$archive" | cut -d' ' -f1)"
if [[ "$actual" != "$sha" ]]; then
    echo "juce-upstream: $archive has checksum $actual, expected $sha" >&2
    exit 3
fi

# Unpack beside the final folder and move it in place, so an interrupted run
# leaves nothing that looks finished.
work="$(mktemp -d "$cache/unpack.XXXXXX")"
trap 'rm -rf "$work"' EXIT
tar -xJf "$archive" -C "$work"
[[ -f "$work/JUCE-$version/CMakeLists.txt" ]] || { echo "juce-upstream: $archive holds no JUCE-$version/CMakeLists.txt" >&2; exit 3; }
touch "$work/JUCE-$version/.unpacked"
mkdir -p "$cache/$sha"
rm -rf "$source_dir"
mv "$work/JUCE-$version" "$source_dir"
echo "$source_dir"
