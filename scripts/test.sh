#!/usr/bin/env bash
# Runs every test, step by step, and ends with a summary of every step:
#   scripts/test.sh             all steps in order
#   scripts/test.sh STEP...     only these (each builds what it needs or finds it built)
#   scripts/test.sh --list      the steps
#
# Every step runs on every run. The run fails when a step fails, when a step a
# later one needs has failed, or when a step cannot finish inside the run's time
# limit (GALLIVANT_TIME_LIMIT, default 5100 s, under CI's 5400): each step gets
# what is left of it, so the summary is always printed. A step is skipped only
# for a reason it names (no upstream JUCE archive to build on).
#
# The order lets each build serve every suite that can use it: the Linux build
# on Debian's JUCE and its suite; the Windows cross-build (JUCE 7.0.9); the
# Linux build on JUCE 7.0.11, whose suite checks the Windows build too and
# which the release archive ships; the aarch64 cross-build on the same JUCE;
# the AAX of the Windows build in the project's own AAX host under wine;
# the release files made from those three builds and tested; then the clang
# sanitizer configurations, each building only its own tests.
#
# A new step: a function step_NAME, its name in STEPS, and its inputs in NEEDS.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
export JOBS="${JOBS:-$(nproc)}"
LIMIT="${GALLIVANT_TIME_LIMIT:-5100}"
BUILD="$ROOT/build"                    # Debian's JUCE (the "release" preset)
UPSTREAM="$ROOT/build-juce-7.0.11"     # upstream JUCE 7.0.11, what the Linux release ships
WIN="$ROOT/build-win"                  # Windows on JUCE 7.0.9
ARM="$ROOT/build-arm"                  # Linux aarch64 on JUCE 7.0.11
DIST="${GALLIVANT_DIST_DIR:-$ROOT/dist}"
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24")
# JUCE source trees build their juceaide in a configuration of their own, which
# takes a compiler launcher from the environment only; paths relative to this
# tree let another clone hit the cache too.
if command -v ccache > /dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
fi

STEPS=(deps linux-build linux-tests windows-build upstream-build upstream-tests aax
       arm-build arm-tests release release-tests rtsan ubsan fuzz)
declare -A NEEDS=(
    [linux-tests]="linux-build"
    [upstream-tests]="upstream-build"
    [aax]="windows-build upstream-build"
    [arm-tests]="arm-build upstream-build"
    [release]="upstream-build"
    [release-tests]="release upstream-build"
)

# A step names why it skips, and exits 77.
skip() { echo "$*" > "$GALLIVANT_STEP_NOTE"; echo "SKIPPED: $*"; exit 77; }
# Exit status 3 from a build script: no JUCE source tree for it.
build_or_skip() { # build_or_skip WHAT COMMAND...
    local what="$1" status=0
    shift
    "$@" || status=$?
    ((status == 3)) && skip "no JUCE archive for $what (scripts/juce-upstream.sh)"
    return "$status"
}

step_deps() {
    bash scripts/deps-test.sh
    bash scripts/deps-arm.sh
}

# The CLAP module's folder for the Linux builds and the Windows cross-build
# (CMake reads GALLIVANT_CLAP_SOURCE); only a missing archive leaves the CLAP out.
clap_source() {
    local clap="${GALLIVANT_CLAP_SOURCE:-}" status=0
    if [[ -z "$clap" ]]; then
        clap="$(bash scripts/clap-module.sh)" || status=$?
        case "$status" in
            0) ;;
            3) echo "CLAP SKIPPED: no module archive (see scripts/clap-module.sh)" >&2 ;;
            *) return "$status" ;;
        esac
    fi
    echo "$clap"
}

step_linux-build() {
    local clap
    clap="$(clap_source)" || return
    GALLIVANT_CLAP_SOURCE="$clap" cmake --preset release
    cmake --build --preset release -j "$JOBS"
}

step_linux-tests() {
    # GUI tests need a display large enough for the Standalone window. The
    # Windows, AAX, aarch64 and release checks run against the upstream build.
    "${XVFB[@]}" ctest --test-dir "$BUILD" --output-on-failure -j2 -LE '^(windows|arm|release|aax)$'
}

step_windows-build() {
    local clap
    clap="$(clap_source)" || return
    build_or_skip "the Windows build (7.0.9)" env GALLIVANT_CLAP_SOURCE="$clap" bash scripts/build-windows.sh "$WIN"
}

step_upstream-build() {
    local clap
    clap="$(clap_source)" || return
    GALLIVANT_WINDOWS_BUILD_DIR="$WIN" GALLIVANT_ARM_BUILD_DIR="$ARM" \
        build_or_skip "the Linux build on 7.0.11" env GALLIVANT_CLAP_SOURCE="$clap" bash scripts/build-upstream.sh "$UPSTREAM"
}

step_upstream-tests() {
    # The Windows checks are required when this run built Windows.
    local require=0
    [[ "$(step_result windows-build)" == passed ]] && require=1
    GALLIVANT_REQUIRE_WINDOWS=$require "${XVFB[@]}" \
        ctest --test-dir "$UPSTREAM" --output-on-failure -j2 -LE '^(arm|westmere|release|aax)$'
}

step_aax() {
    # The Windows build has the AAX when the SDK archive is there (scripts/build-windows.sh);
    # without it only the checks that need no AAX binary run.
    local status=0 require=1
    bash scripts/aax-sdk.sh > /dev/null || status=$?
    ((status == 0 || status == 3)) || return "$status"
    ((status == 3)) && require=0
    GALLIVANT_REQUIRE_WINDOWS=$require GALLIVANT_REQUIRE_AAX=$require "${XVFB[@]}" \
        ctest --test-dir "$UPSTREAM" --output-on-failure -j2 -L '^aax$'
    ((status == 3)) && skip "no AAX SDK archive (scripts/aax-sdk.sh): only the AAX configuration checks ran"
    return 0
}

step_arm-build() {
    local clap
    clap="$(clap_source)" || return
    build_or_skip "the aarch64 build (7.0.11)" env GALLIVANT_CLAP_SOURCE="$clap" bash scripts/build-arm.sh "$ARM"
}

step_arm-tests() {
    # qemu-user emulates threads imperfectly: one of the JUCE hosting tests crashed once in
    # about fifty runs that passed. A test gets a second run; a fault of ours fails both.
    ctest --test-dir "$ARM" --output-on-failure -j2 --repeat until-pass:2
    # The aarch64 VST3 renders what this machine's renders on both vector paths.
    GALLIVANT_REQUIRE_ARM=1 ctest --test-dir "$UPSTREAM" --output-on-failure -L '^arm$'
}

step_release() {
    # Made twice from the same builds: the files must come out byte for byte the same.
    local status=0 again="$ROOT/build-release/again"
    mkdir -p "$ROOT/build-release"
    bash scripts/release.sh --out "$DIST" | tee "$ROOT/build-release/first.log" || status=$?
    ((status == 0 || status == 3)) || return "$status"
    bash scripts/release.sh --out "$again" > "$ROOT/build-release/again.log" 2>&1 || true
    if ! diff "$DIST/SHA256SUMS" "$again/SHA256SUMS"; then
        echo "release: a second run from the same builds made different files (above)" >&2
        return 1
    fi
    echo "release: a second run made the same $(wc -l < "$DIST/SHA256SUMS") files, byte for byte"
    ((status == 0)) || skip "$(grep '^release: not made:' "$ROOT/build-release/first.log")"
}

step_release-tests() {
    # The tests read the folder from the build's cache: the one this run made.
    cmake -DGALLIVANT_DIST_DIR="$DIST" "$UPSTREAM" > /dev/null || return
    # The zip must hold the AAX when this run built and tested one.
    GALLIVANT_DIST_DIR="$DIST" GALLIVANT_REQUIRE_RELEASE="$([[ "$(step_result release)" == passed ]] && echo 1 || echo 0)" \
        GALLIVANT_REQUIRE_AAX="$([[ "$(step_result aax)" == passed ]] && echo 1 || echo 0)" \
        ctest --test-dir "$UPSTREAM" --output-on-failure -L '^release$'
}

step_rtsan() { bash scripts/rtsan.sh; }
step_ubsan() { bash scripts/ubsan.sh; }
step_fuzz() { bash scripts/fuzz.sh; }

# --- the runner ----------------------------------------------------------------
RESULTS="${GALLIVANT_TEST_RESULTS:-}"
step_result() { [[ -n "$RESULTS" && -f "$RESULTS/$1" ]] && head -n1 "$RESULTS/$1" || echo "not run"; }

if [[ "${1:-}" == --in-step ]]; then
    # One step in its own process, so that a failing command ends it (and only it).
    set -e
    "step_$2"
    exit 0
fi
if [[ "${1:-}" == --list ]]; then
    printf '%s\n' "${STEPS[@]}"
    exit 0
fi

selected=("$@")
((${#selected[@]})) || selected=("${STEPS[@]}")
for name in "${selected[@]}"; do
    declare -F "step_$name" > /dev/null || { echo "test.sh: no step '$name' (--list shows them)" >&2; exit 2; }
done

START=$SECONDS
RESULTS="$(mktemp -d)"
export GALLIVANT_TEST_RESULTS="$RESULTS"
step_pid=""
trap 'rm -rf "$RESULTS"' EXIT
trap '[[ -n "$step_pid" ]] && kill -TERM "$step_pid" 2> /dev/null; exit 143' INT TERM
summary=()
failed=0
# CPU seconds of the steps so far (user and system, every process they waited
# for): beside the wall time, what a step costs on a machine shared or not.
# (`times` in this shell itself: a command substitution would count its own children.)
cpu_seconds() {
    times > "$RESULTS/.times"
    CPU=$(tail -n 1 "$RESULTS/.times" | awk '{ s = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); s += p[1] * 60 + p[2] } printf "%d", s }')
}
record() { # record NAME RESULT [NOTE]
    printf '%s\n%s\n' "$2" "${3:-}" > "$RESULTS/$1"
    summary+=("$(printf '%-15s %-9s %s' "$1" "$2" "${3:-}")")
    [[ "$2" == passed || "$2" == skipped ]] || failed=1
}

for name in "${selected[@]}"; do
    elapsed=$((SECONDS - START))
    echo
    echo "=== $name ($elapsed s)"
    blocked=""
    for need in ${NEEDS[$name]:-}; do
        result="$(step_result "$need")"
        case "$result" in
            passed|"not run") ;;   # "not run": not selected in this run; the step finds its inputs or fails
            skipped) blocked="skipped: needs $need ($(sed -n 2p "$RESULTS/$need"))" ;;
            *) blocked="NOT RUN: $need $result" ;;
        esac
        [[ -n "$blocked" ]] && break
    done
    if [[ "$blocked" == skipped:* ]]; then
        echo "$blocked"; record "$name" skipped "${blocked#skipped: }"; continue
    elif [[ -n "$blocked" ]]; then
        echo "$blocked"; record "$name" "not run" "$need failed"; continue
    fi
    left=$((LIMIT - elapsed))
    if ((left <= 0)); then
        echo "NOT RUN: past the run's ${LIMIT} s"
        record "$name" "not run" "no time left of the run's ${LIMIT} s"
        continue
    fi
    note="$(mktemp)"
    status=0
    cpu_seconds
    cpu_before=$CPU
    # timeout runs the step in a process group of its own: stopping this run stops it too.
    GALLIVANT_STEP_NOTE="$note" timeout -k 30 "$left" bash "$0" --in-step "$name" &
    step_pid=$!
    wait "$step_pid" || status=$?
    took=$((SECONDS - START - elapsed))
    cpu_seconds
    cpu=$((CPU - cpu_before))
    case "$status" in
        0) record "$name" passed "${took} s (CPU ${cpu} s)" ;;
        77) record "$name" skipped "$(cat "$note")" ;;
        124|137) record "$name" "not run" "stopped at the run's ${LIMIT} s, ${took} s in" ;;
        *) record "$name" failed "exit $status after ${took} s (CPU ${cpu} s)" ;;
    esac
    rm -f "$note"
done

echo
echo "=== Summary ($((SECONDS - START)) s)"
printf '%s\n' "${summary[@]}"
count() { grep -c "^$1\$" <(for n in "${selected[@]}"; do step_result "$n"; done) || true; }
echo "steps: $(count passed) passed, $(( ${#selected[@]} - $(count passed) - $(count skipped) )) failed, $(count skipped) skipped"
exit "$failed"
