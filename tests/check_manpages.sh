#!/usr/bin/env bash
# The manual pages as man shows them: each of vornik-render's examples whole on a line of its
# own, every option apart from its description, the Standalone's options there, and no warning.
# Usage: tests/check_manpages.sh RENDERER GENERATED_PAGES_DIR HAND_WRITTEN_PAGES_DIR
set -u
renderer=$1
generated=$2
written=$3
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi; }
render() { MANWIDTH=80 man -E UTF-8 -l "$1" 2>/dev/null; }

page=$(render "$generated/vornik-render.1")
for example in \
    'vornik-render vocal.wav vocal-compressed.wav --input 12 --attack 0.1 --ratio 8' \
    'vornik-render mix.wav mix-14.wav --input 6 --ratio 4 --target-lufs -14 --report mix.json' \
    'vornik-render stems/*.wav --out-dir compressed --input 9 --ratio 8:1 --format flac' \
    'vornik-render --demo'; do
    check "the example '$example' is whole on one line" "grep -qF -- '$example' <<<\"\$page\""
done
check "--true-peak-max T stands apart from its description" "grep -qx ' *--true-peak-max T' <<<\"\$page\""
check "every option of --help is in the page" \
    "[ -z \"\$(comm -23 <(\"$renderer\" --help | grep -oE '^ +--[a-z-]+' | tr -d ' ' | sort -u) <(grep -oE -- '--[a-z-]+' <<<\"\$page\" | sort -u))\" ]"
standalone=$(render "$written/vornik.1")
check "the Standalone's page has --help and --version" "grep -q -- '--help' <<<\"\$standalone\" && grep -q -- '--version' <<<\"\$standalone\""
for file in "$written/vornik.1" "$generated/vornik-render.1"; do
    check "man renders $(basename "$file") without a warning" "[ -z \"\$(man --warnings -E UTF-8 -l -Tutf8 '$file' 2>&1 >/dev/null)\" ]"
done
exit $failed
