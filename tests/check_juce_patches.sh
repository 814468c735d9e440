#!/usr/bin/env bash
# scripts/patch-juce and the configure-time check (cmake/JucePatches.cmake) on a stand-in for an
# upstream JUCE checkout: the files our fixes touch, taken from the patched Debian modules with
# every fix taken back out again.
# Usage: tests/check_juce_patches.sh JUCE_MODULES_DIR
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
modules=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi; }

checkout="$work/JUCE"
touched=$(sed -n 's|^+++ b/usr/share/juce/modules/||p' "$here"/cmake/patches/*.patch | sort -u)
for f in $touched; do
    mkdir -p "$checkout/modules/$(dirname "$f")"
    cp "$modules/$f" "$checkout/modules/$f"
done
for p in $(ls "$here"/cmake/patches/*.patch | sort -r); do
    patch -p4 -R -s -f -d "$checkout" -i "$p" >/dev/null || { echo "FAILED: cannot take $(basename "$p") out of the Debian modules"; exit 1; }
done
same_as_patched() {
    for f in $touched; do cmp -s "$checkout/modules/$f" "$modules/$f" || return 1; done
}
configure_check() { cmake -DJUCE_DIR="$checkout" -P "$here/cmake/JucePatches.cmake" >/dev/null 2>&1; }

check "the check refuses a checkout without our fixes" "! configure_check"
check "patch-juce applies every fix" "'$here/scripts/patch-juce' '$checkout' >/dev/null"
check "the result is the patched modules, byte for byte" "same_as_patched"
check "the check accepts it" "configure_check"
check "a second run applies nothing and changes nothing" \
    "[ \"\$('$here/scripts/patch-juce' '$checkout' | grep -vc 'already in')\" = 0 ] && same_as_patched"

# A fix that cannot go in stops the run and leaves its file as it was.
victim="$checkout/modules/juce_audio_processors/format_types/juce_VST3Common.h"
for p in $(ls "$here"/cmake/patches/*.patch | sort -r); do patch -p4 -R -s -f -d "$checkout" -i "$p" >/dev/null; done
sed -i 's/scratchBuffer/scratchSpace/g' "$victim"
cp "$victim" "$work/victim.before"
check "patch-juce fails on a fix that does not apply" "! '$here/scripts/patch-juce' '$checkout' >/dev/null 2>&1"
check "and leaves that fix's file untouched" "cmp -s '$victim' '$work/victim.before'"
check "a folder that is no JUCE checkout is refused" "! '$here/scripts/patch-juce' '$work/nothing' 2>/dev/null"

exit $failed
