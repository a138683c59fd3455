#!/usr/bin/env bash
# Unpacks the AAX SDK 2.9.0 (its GPL v3 option) into the same cache as the
# JUCE releases, once per checksum, applies the project's patch for the
# mingw-w64 compiler (cmake/windows/aax-sdk-mingw.patch) to a copy of it, and
# prints the patched folder to pass as GALLIVANT_AAX_SDK_PATH.
# The archive is looked for in $GALLIVANT_AAX_ARCHIVES, then ../shared/aax
# beside the checkout, then /work/shared/aax. Exit status 3 when there is no
# archive; an archive with another checksum is an error (status 1).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/archive-cache.sh"
patch_file="$root/cmake/windows/aax-sdk-mingw.patch"

status=0
sdk="$(unpack_cached aax-sdk-2.9.0.tar.xz 0b6100996b683911d24dd775e69b9185674bdfb8a4aa655e6a258abd25622866 \
    aax-sdk-2.9.0 Interfaces/AAX.h \
    ${GALLIVANT_AAX_ARCHIVES:+"$GALLIVANT_AAX_ARCHIVES"} "$root/../shared/aax" /work/shared/aax)" || status=$?
if ((status != 0)); then
    echo "aax-sdk: the AAX SDK is not available (set GALLIVANT_AAX_ARCHIVES to the folder of aax-sdk-2.9.0.tar.xz)" >&2
    ((status == 3)) && exit 3
    exit 1
fi

# The unpacked copy stays as published; the patched one is named after the
# patch's checksum, so a changed patch makes a new copy.
patched="$sdk-mingw-$(sha256sum "$patch_file" | cut -c1-12)"
if [[ ! -f "$patched/.patched" ]]; then
    work="$(mktemp -d "$(dirname "$sdk")/patch.XXXXXX")"
    cp -a "$sdk/." "$work/"
    if ! patch -s -p1 -d "$work" < "$patch_file"; then
        rm -rf "$work"
        echo "aax-sdk: $patch_file does not apply to $sdk" >&2
        exit 1
    fi
    touch "$work/.patched"
    rm -rf "$patched" && mv "$work" "$patched"
fi
echo "$patched"
