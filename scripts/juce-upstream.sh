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
source "$root/scripts/archive-cache.sh"
version="${1:?usage: scripts/juce-upstream.sh VERSION}"

case "$version" in
    7.0.11) sha=10509b1a8d2facb2e66ad9e62dbe161b3e9c3cd227928fc5484fffebca826d6b ;;
    7.0.9)  sha=dccbd695c14897f8055c5f6d0865d54381d86a28d8f78ec86aef5b9e7723a8ea ;;
    *) echo "juce-upstream: no known checksum for JUCE $version" >&2; exit 2 ;;
esac

status=0
unpack_cached "JUCE-$version.tar.xz" "$sha" "JUCE-$version" CMakeLists.txt \
    ${GALLIVANT_JUCE_ARCHIVES:+"$GALLIVANT_JUCE_ARCHIVES"} "$root/../shared/juce" /work/shared/juce || status=$?
if ((status != 0)); then
    echo "juce-upstream: no usable JUCE-$version.tar.xz (set GALLIVANT_JUCE_ARCHIVES to its folder)" >&2
    exit 3
fi
