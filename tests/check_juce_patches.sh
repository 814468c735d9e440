#!/usr/bin/env bash
# scripts/patch-juce, the configure-time check (cmake/JucePatches.cmake) and the processor on a
# stand-in for an upstream JUCE checkout: the files our patches touch, taken from the patched
# Debian modules with every patch taken back out again.
# Usage: tests/check_juce_patches.sh JUCE_MODULES_DIR COMPILE_COMMANDS_JSON
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/lib/juce-patches.sh"
modules=$1
compile_commands=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi; }

mapfile -t patches < <(juce_patches "$here")
mapfile -t reversed < <(printf '%s\n' "${patches[@]}" | tac)
take_out() { # <checkout>: every patch out again, last first
    local p
    for p in "${reversed[@]}"; do
        patch -p4 -R -s -f --no-backup-if-mismatch -d "$1" -i "$p" >/dev/null \
            || { echo "FAILED: cannot take $(basename "$p") out of $1"; exit 1; }
    done
}

checkout="$work/JUCE"
touched=$(sed -n 's|^+++ b/usr/share/juce/modules/||p' "${patches[@]}" | tr -d '\r' | sort -u)
for f in $touched; do
    mkdir -p "$checkout/modules/$(dirname "$f")"
    cp "$modules/$f" "$checkout/modules/$f"
done
take_out "$checkout"
same_as_patched() {
    for f in $touched; do cmp -s "$checkout/modules/$f" "$modules/$f" || return 1; done
}
configure_check() { cmake -DJUCE_DIR="$checkout" "$@" -P "$here/cmake/JucePatches.cmake" >"$work/configure.log" 2>&1; }
names_every_patch() {
    local p
    for p in "${patches[@]}"; do grep -q "$(basename "$p")" "$work/configure.log" || return 1; done
}

check "the check refuses a checkout without our patches" "! configure_check"
check "and names each missing one" "names_every_patch"
check "it builds anyway when allowed, naming each" "configure_check -DALLOW_UNPATCHED=ON && names_every_patch"
check "patch-juce applies every patch" "'$here/scripts/patch-juce' '$checkout' >/dev/null"
check "the result is the patched modules, byte for byte" "same_as_patched"
check "it leaves no backup files" "[ -z \"\$(find '$checkout' -name '*.orig' -o -name '*.rej')\" ]"
check "the check accepts it" "configure_check"
check "a second run applies nothing and changes nothing" \
    "[ \"\$('$here/scripts/patch-juce' '$checkout' | grep -vc 'already in')\" = 0 ] && same_as_patched"

# A patch that cannot go in stops the run and leaves its file as it was.
victim="$checkout/modules/juce_audio_processors/format_types/juce_VST3Common.h"
take_out "$checkout"
sed -i 's/scratchBuffer/scratchSpace/g' "$victim"
cp "$victim" "$work/victim.before"
check "patch-juce fails on a patch that does not apply" "! '$here/scripts/patch-juce' '$checkout' >/dev/null 2>&1"
check "and leaves that patch's file untouched" "cmp -s '$victim' '$work/victim.before'"
check "a folder that is no JUCE checkout is refused" "! '$here/scripts/patch-juce' '$work/nothing' 2>/dev/null"

# The processor compiles on a JUCE without our features: its module (juce_audio_processors)
# with them taken out, found before the patched one.
unpatched="$work/unpatched/modules"
mkdir -p "$unpatched"
cp -r "$modules/juce_audio_processors" "$unpatched/"
for p in "${reversed[@]}"; do
    case "$p" in */features/*) grep -q '^+++ b/usr/share/juce/modules/juce_audio_processors/' "$p" || continue
        # Only this module's part of the patch: the client's files are not in the copy.
        filterdiff_out="$work/$(basename "$p")"
        awk '/^--- a\//{keep = ($0 ~ /modules\/juce_audio_processors\//)} /^--- a\// || keep' "$p" >"$filterdiff_out"
        patch -p4 -R -s -f --no-backup-if-mismatch -d "$work/unpatched" -i "$filterdiff_out" >/dev/null \
            || { echo "FAILED: cannot take $(basename "$p") out of juce_audio_processors"; failed=1; } ;;
    esac
done
compile_unpatched() {
    python3 - "$compile_commands" "$unpatched" "$here/plugin/PluginProcessor.cpp" <<'PY'
import json, shlex, subprocess, sys
commands, unpatched, source = sys.argv[1:]
entry = next(e for e in json.load(open(commands)) if e["file"] == source)
args = entry.get("arguments") or shlex.split(entry["command"])
if "-o" in args:
    i = args.index("-o")
    del args[i:i + 2]
args = [args[0], "-I" + unpatched, "-fsyntax-only"] + args[1:]
sys.exit(subprocess.run(args, cwd=entry["directory"]).returncode)
PY
}
check "the stand-in has no audio-thread parameters" \
    "! grep -q JUCE_AUDIO_PROCESSOR_HAS_AUDIO_THREAD_PARAMETERS '$unpatched/juce_audio_processors/processors/juce_AudioProcessor.h'"
check "the processor compiles without our features" "compile_unpatched"

exit $failed
