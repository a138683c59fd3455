#!/usr/bin/env bash
# Makes every release file, into dist/ unless --out says otherwise:
#   Gallivant-v2-<version>-linux-x86_64.tar.gz    from build-juce-7.0.11 (JUCE 7.0.11)
#   Gallivant-v2-<version>-linux-aarch64.tar.gz   from build-arm (JUCE 7.0.11)
#   Gallivant-v2-<version>-win64-setup.exe        from build-win (JUCE 7.0.9)
#   Gallivant-v2-<version>-win64.zip              the same plug-ins and the presets, to copy by hand
#   SHA256SUMS
# It takes the builds the test command made and builds what is missing. A Linux
# archive holds what `cmake --install` puts in a home folder (the rules of
# cmake/Install.cmake, as for scripts/install.sh) under home/, with an
# install.sh and uninstall.sh that need nothing but a shell.
# The same builds give the same files byte for byte: names sorted, owner root,
# every time that of the last commit (SOURCE_DATE_EPOCH when set).
#   scripts/release.sh [--out DIR]
# Exit status 3 when a file could not be made for want of a JUCE archive; the
# others are made all the same.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
OUT="$ROOT/dist"
while (($#)); do
    case "$1" in
        --out) OUT="${2:?--out needs a folder}"; shift 2 ;;
        *) echo "release: unknown argument $1" >&2; exit 2 ;;
    esac
done
UPSTREAM="${GALLIVANT_UPSTREAM_BUILD_DIR:-$ROOT/build-juce-7.0.11}"
ARM="${GALLIVANT_ARM_BUILD_DIR:-$ROOT/build-arm}"
WIN="${GALLIVANT_WINDOWS_BUILD_DIR:-$ROOT/build-win}"
export JOBS="${JOBS:-$(nproc)}"

version="$(sed -n 's/^project(Gallivant VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "release: no project version in CMakeLists.txt" >&2; exit 1; }
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}"
base="Gallivant-v2-$version"
SHIPPED=(Gallivant_VST3 Gallivant_LV2 Gallivant_Standalone gallivant-render)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rm -rf "$OUT"
mkdir -p "$OUT"
not_made=()

# built DIR WHAT COMMAND...: a tree configured before builds only what ships;
# otherwise COMMAND configures and builds it. False, with a note, when there is
# no JUCE source for it (exit status 3).
built() {
    local dir="$1" what="$2" status=0
    shift 2
    if [[ -f "$dir/CMakeCache.txt" ]]; then
        # And what the install rules take from the build when the tree has it.
        local targets=("${SHIPPED[@]}") extra
        for extra in gallivant_host_presets Gallivant_CLAP; do
            cmake --build "$dir" --target help | grep "^$extra:" > /dev/null && targets+=("$extra")
        done
        cmake --build "$dir" -j "$JOBS" --target "${targets[@]}" > "$work/build.log" 2>&1 \
            || { cat "$work/build.log"; return 1; }
        return 0
    fi
    "$@" || status=$?
    if ((status == 3)); then
        not_made+=("$what (no JUCE archive)")
        return 1
    fi
    return "$status"
}

# A tar.gz of one folder of $work, the same bytes for the same content.
reproducible_tar() { # reproducible_tar FOLDER OUT_FILE
    tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
        --mode='u+rwX,go+rX,go-w' --format=gnu -cf - "$1" | gzip -n -9 > "$2"
}

linux_archive() { # linux_archive BUILD ARCH
    local build="$1" arch="$2" name="$base-linux-$2"
    local stage="$work/$name" home="$work/$name/home"
    mkdir -p "$stage"
    cmake --install "$build" --prefix "$home" > "$work/install-$arch.log"
    # The install's list of files, relative to the home folder: install.sh
    # writes it again with the user's home in front.
    local manifest line relative=()
    manifest="$(find "$home" -name installed-files.txt)"
    [[ -f "$manifest" ]] || { echo "release: the install made no installed-files.txt" >&2; exit 1; }
    while IFS= read -r line; do
        [[ "$line" == "$home"/* ]] || { echo "release: $manifest names $line, outside the staging home" >&2; exit 1; }
        relative+=("${line#"$home"/}")
    done < "$manifest"
    printf '%s\n' "${relative[@]}" > "$manifest"

    cp packaging/linux/install.sh "$stage/install.sh"
    cp scripts/uninstall.sh "$stage/uninstall.sh"
    cp LICENSE "$stage/LICENSE"
    sed -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$arch/g" packaging/linux/README.txt > "$stage/README.txt"
    printf '%s\n' "$arch" > "$stage/ARCHITECTURE"
    chmod 755 "$stage/install.sh" "$stage/uninstall.sh"
    reproducible_tar "$name" "$OUT/$name.tar.gz"
    echo "release: $name.tar.gz"
}

if built "$UPSTREAM" "linux-x86_64" bash scripts/build-upstream.sh "$UPSTREAM" "${SHIPPED[@]}" gallivant_host_presets; then
    linux_archive "$UPSTREAM" x86_64
fi
if built "$ARM" "linux-aarch64" env GALLIVANT_ARM_TESTS=0 bash scripts/build-arm.sh "$ARM"; then
    # The cross-built plug-in cannot run here to write the hosts' presets: it ships the x86-64 build's.
    if [[ -f "$UPSTREAM/HostPresets/LV2/QuillwortGallivant2Presets.lv2/manifest.ttl" ]]; then
        cmake "$ARM" -DGALLIVANT_HOST_PRESETS_DIR="$UPSTREAM/HostPresets" > "$work/arm-configure.log"
    fi
    linux_archive "$ARM" aarch64
fi

windows_status=0
bash scripts/build-windows.sh "$WIN" > "$work/windows.log" 2>&1 || windows_status=$?
if ((windows_status == 3)); then
    not_made+=("win64 (no JUCE archive)")
elif ((windows_status != 0)); then
    cat "$work/windows.log"
    exit "$windows_status"
else
    # The VST3 presets for Windows hosts are written by the Linux VST3 (JUCE 7.0.11).
    presets="$UPSTREAM/HostPresets/VST3/windows"
    bash scripts/build-installer.sh "$WIN" --presets "$presets" --out "$OUT/$base-win64-setup.exe"
    # The zip: the plug-in bundles and the presets, with a read-me saying where each goes.
    stage="$work/$base-win64"
    mkdir -p "$stage/Presets/Factory"
    cp -R "$WIN/Gallivant_artefacts/Release/VST3/QuillwortGallivant2.vst3" "$stage/"
    cp resources/presets/Factory/*.qw "$stage/Presets/Factory/"
    clap="$WIN/Gallivant_artefacts/Release/CLAP/QuillwortGallivant2.clap"
    if [[ -f "$clap" ]]; then cp "$clap" "$stage/"; fi
    aax="$WIN/Gallivant_artefacts/Release/AAX/QuillwortGallivant2.aaxplugin"
    if [[ -d "$aax" ]]; then cp -R "$aax" "$stage/"; fi
    mkdir -p "$stage/VST3 Presets"
    cp "$presets"/*.vstpreset "$stage/VST3 Presets/"
    # Windows line ends, for Notepad.
    sed -e "s/@VERSION@/$version/g" -e 's/\r*$/\r/' packaging/windows/README.txt > "$stage/README.txt"
    sed 's/\r*$/\r/' LICENSE > "$stage/LICENSE.txt"
    sed 's/\r*$/\r/' resources/fonts/OFL.txt > "$stage/OSP-DIN-LICENSE.txt"
    python3 packaging/windows/make_zip.py "$stage" "$OUT/$base-win64.zip"
    echo "release: $base-win64.zip"
fi

(cd "$OUT" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort | xargs -r sha256sum > SHA256SUMS)
echo "release: $OUT"
sed 's/^/  /' "$OUT/SHA256SUMS"
if ((${#not_made[@]})); then
    echo "release: not made: ${not_made[*]}"
    exit 3
fi
