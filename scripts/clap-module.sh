#!/usr/bin/env bash
# Unpacks the CLAP module archive (clap-juce-extensions with the CLAP headers
# and clap-helpers it pins) into the same cache as the JUCE releases, once per
# checksum, and prints the folder to pass as GALLIVANT_CLAP_SOURCE.
# The archive is looked for in $GALLIVANT_CLAP_ARCHIVES, then ../shared/clap
# beside the checkout, then /work/shared/clap. Exit status 3 when there is no
# archive; an archive with another checksum is an error (status 1).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/archive-cache.sh"

status=0
unpack_cached clap-juce-extensions-51a9359.tar.xz 8019a4190fe1f2d469fa1a925abc33a771f4b65e8435311e1dc4bc6a43f93d88 \
    clap-juce-extensions clap-libs/clap/include/clap/clap.h \
    ${GALLIVANT_CLAP_ARCHIVES:+"$GALLIVANT_CLAP_ARCHIVES"} "$root/../shared/clap" /work/shared/clap || status=$?
if ((status != 0)); then
    echo "clap-module: the CLAP module is not available (set GALLIVANT_CLAP_ARCHIVES to the archive's folder)" >&2
    ((status == 3)) && exit 3
    exit 1
fi
