#!/usr/bin/env bash
# Builds static Windows x64 libjpeg-turbo and libpng (what JUCE's image loaders
# link against) from the original tarballs of Debian's own source packages,
# with the Debian revision's patches applied.
#
# The result lands in a prefix outside the work tree, keyed by this script, the
# toolchain and the Debian versions, so repeated and CI builds reuse it.
# Prints the prefix as the last line of stdout.
#
# Environment:
#   GALLIVANT_DEPS_CACHE   cache root (default /var/cache/gallivant-mingw-deps)
#   GALLIVANT_DEPS_JOBS    parallel jobs (default 2)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
toolchain="$here/mingw-w64-x86_64.cmake"
cache_root="${GALLIVANT_DEPS_CACHE:-/var/cache/gallivant-mingw-deps}"
jobs="${GALLIVANT_DEPS_JOBS:-2}"

log() { echo "build-deps: $*" >&2; }
die() { log "error: $*"; exit 1; }

for tool in x86_64-w64-mingw32-gcc-posix cmake apt-get apt-cache sha256sum; do
    command -v "$tool" >/dev/null || die "$tool not found (install g++-mingw-w64-x86-64-posix cmake)"
done
[[ -f /usr/x86_64-w64-mingw32/lib/libz.a ]] || die "mingw zlib missing (install libz-mingw-w64-dev)"

# The source versions follow the binary packages the Linux build uses, so both
# builds decode images with the same library release.
candidate() {
    apt-cache policy "$1" | awk '/Candidate:/ { print $2 }'
}
source_of() {
    apt-cache show "$1=$2" | awk -F': ' '/^Source:/ { sub(/ .*/, "", $2); print $2; exit }'
}
jpeg_version="$(candidate libjpeg62-turbo-dev)"
if [[ -z "$jpeg_version" || "$jpeg_version" == "(none)" ]] && [[ $(id -u) -eq 0 ]]; then
    apt-get update -qq >&2   # a new machine may not have package lists yet
    jpeg_version="$(candidate libjpeg62-turbo-dev)"
fi
png_version="$(candidate libpng-dev)"
[[ -n "$jpeg_version" && "$jpeg_version" != "(none)" ]] || die "no candidate for libjpeg62-turbo-dev (run apt-get update)"
[[ -n "$png_version" && "$png_version" != "(none)" ]] || die "no candidate for libpng-dev (run apt-get update)"
jpeg_source="$(source_of libjpeg62-turbo-dev "$jpeg_version")"; jpeg_source="${jpeg_source:-libjpeg-turbo}"
png_source="$(source_of libpng-dev "$png_version")"; png_source="${png_source:-libpng1.6}"

key="$( {
    cat "$0" "$toolchain"
    x86_64-w64-mingw32-gcc-posix --version | head -n1
    echo "$jpeg_source=$jpeg_version $png_source=$png_version"
} | sha256sum | cut -c1-16)"
prefix="$cache_root/$key"

if [[ -f "$prefix/.complete" ]]; then
    log "cached: $prefix"
    echo "$prefix"
    exit 0
fi

log "building $jpeg_source $jpeg_version and $png_source $png_version into $prefix"
work="$(mktemp -d /tmp/gallivant-deps.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# A private apt configuration with deb-src twins of the machine's Debian
# sources, so the system's own lists stay untouched.
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
n=0
shopt -s nullglob
for f in /etc/apt/sources.list.d/*.sources; do
    # deb822 stanzas, separated by blank lines; keep only Debian archives.
    awk -v RS= -v ORS='\n\n' '
        /URIs:[^\n]*\/debian(-security)?\/?([ \n]|$)/ {
            if ($0 ~ /Types:[^\n]*deb-src/) print; else { sub(/Types:[^\n]*/, "Types: deb-src"); print }
        }' "$f" >"$work/apt/sources.list.d/$n.sources"
    n=$((n + 1))
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] || continue
    sed -nE 's#^[[:space:]]*deb[[:space:]]+(.*/debian(-security)?/?[[:space:]].*)#deb-src \1#p' "$f" \
        >"$work/apt/sources.list.d/$n.list"
    n=$((n + 1))
done
shopt -u nullglob
grep -qs 'deb-src' "$work"/apt/sources.list.d/* || die "no Debian archive found in the apt sources"

apt_private=(
    -o Dir::Etc::SourceList=/dev/null
    -o Dir::Etc::SourceParts="$work/apt/sources.list.d"
    -o Dir::State::Lists="$work/apt/lists"
    -o Dir::Cache="$work/apt/cache"
    -o Dir::Cache::pkgcache=
    -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root
)
apt-get "${apt_private[@]}" -qq update >&2

# Security-updated revisions are sometimes not mirrored as source; then the
# newest other revision of the same upstream version is used (same orig
# tarball; its patch series may lag the binary package's by a revision).
fetch_source() {
    local source="$1" version="$2" upstream v
    upstream="${version#*:}"; upstream="${upstream%-*}"
    mkdir -p "$work/src/$source"
    for v in "$version" $(apt-cache "${apt_private[@]}" showsrc "$source" | awk '/^Version:/ { print $2 }' | sort -ru); do
        [[ "$v" == "$version" || ( "${v#*:}" == "$upstream"-* ) ]] || continue
        if (cd "$work/src/$source" && apt-get "${apt_private[@]}" -qq source --download-only "$source=$v" >&2 2>"$work/fetch.log"); then
            [[ "$v" == "$version" ]] || log "$source $version not fetchable, using the source of $v"
            return 0
        fi
        rm -f "$work/src/$source"/*
    done
    cat "$work/fetch.log" >&2
    die "could not fetch the source of $source $upstream"
}
fetch_source "$jpeg_source" "$jpeg_version"
fetch_source "$png_source" "$png_version"

# Each downloaded file must match the SHA-256 its .dsc lists; apt already
# checked the .dsc against the signed index.
verify_dsc() {
    local dsc="$1" dir checked=0 sum size name
    dir="$(dirname "$dsc")"
    while read -r sum size name; do
        [[ -f "$dir/$name" ]] || die "$name listed in $(basename "$dsc") is missing"
        echo "$sum  $dir/$name" | sha256sum --quiet -c - || die "checksum mismatch: $name"
        checked=$((checked + 1))
    done < <(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3 { print }' "$dsc")
    [[ $checked -gt 0 ]] || die "no SHA-256 list in $(basename "$dsc")"
}
# The original tarball plus the Debian revision's patch series, which carries
# the security fixes the Linux build's libraries have too.
unpack_source() {
    local source="$1" version="$2" upstream dsc orig debian patch applied=0
    upstream="${version#*:}"; upstream="${upstream%-*}"
    dsc="$(ls "$work/src/$source/${source}_"*.dsc)"
    verify_dsc "$dsc"
    orig="$(ls "$work/src/$source/${source}_${upstream}.orig.tar."*)"
    mkdir -p "$work/$source"
    tar -xf "$orig" -C "$work/$source" --strip-components=1
    debian="$(ls "$work/src/$source/${source}_"*.debian.tar.* 2>/dev/null || true)"
    if [[ -n "$debian" ]]; then
        tar -xf "$debian" -C "$work/$source"
        if [[ -f "$work/$source/debian/patches/series" ]]; then
            while read -r patch _; do
                [[ -z "$patch" || "$patch" == \#* ]] && continue
                patch -d "$work/$source" -p1 --batch --forward --quiet <"$work/$source/debian/patches/$patch" >&2 \
                    || die "$source: Debian patch $patch does not apply"
                applied=$((applied + 1))
            done <"$work/$source/debian/patches/series"
        fi
    fi
    log "$source $upstream: $applied Debian patches applied ($(basename "$dsc" .dsc))"
    echo "$work/$source"
}

jpeg_dir="$(unpack_source "$jpeg_source" "$jpeg_version")"
png_dir="$(unpack_source "$png_source" "$png_version")"

stage="$prefix.partial"
rm -rf "$stage"
mkdir -p "$cache_root"

common=(
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
)

# SIMD needs nasm and buys nothing for a plug-in that decodes a handful of images.
cmake -S "$jpeg_dir" -B "$work/build-jpeg" "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DWITH_JPEG8=OFF >&2
cmake --build "$work/build-jpeg" -j "$jobs" >&2
cmake --install "$work/build-jpeg" --prefix "$stage" >&2
# JUCE includes jpeglib.h with JPEG_INTERNALS, which needs the private header
# that Debian's libjpeg development package installs as well.
cp "$jpeg_dir/jpegint.h" "$stage/include/"

cmake -S "$png_dir" -B "$work/build-png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include >&2
cmake --build "$work/build-png" -j "$jobs" >&2
cmake --install "$work/build-png" --prefix "$stage" >&2

[[ -f "$stage/lib/libjpeg.a" && -f "$stage/include/jpeglib.h" ]] || die "libjpeg-turbo did not install"
[[ -f "$stage/lib/libpng16.a" && -f "$stage/include/png.h" ]] || die "libpng did not install"
ls "$work/src/$jpeg_source"/*.dsc "$work/src/$png_source"/*.dsc | xargs -n1 basename >"$stage/SOURCES"
touch "$stage/.complete"
rm -rf "$prefix"
mv "$stage" "$prefix"
log "installed into $prefix"
echo "$prefix"
