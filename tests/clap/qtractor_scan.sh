#!/usr/bin/env bash
# Qtractor's plug-in scanner, an independent CLAP host, on the built Vornik.clap: it must find one
# plug-in named Vornik with a stereo pair of audio ports, no MIDI, the five parameters, and an
# editor. Its answer is one line per plug-in:
#   CLAP|<name>|<audio ins>:<audio outs>|<midi ins>:<midi outs>|<params in>:<params out>|<flags>|<file>|<index>|<id>
set -euo pipefail
clap="$1"
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
[ -x "$scanner" ] || { echo "qtractor_plugin_scan not found: install qtractor (scripts/setup does)" >&2; exit 1; }

answer=$(echo "CLAP:$clap" | timeout 120 "$scanner")
echo "$answer"
[ "$(grep -c '^CLAP|' <<<"$answer")" -eq 1 ] || { echo "FAILED: expected exactly one plug-in" >&2; exit 1; }
IFS='|' read -r format name audio midi controls flags file index _ <<<"$(grep '^CLAP|' <<<"$answer")"
fail=0
check() { [ "$2" = "$3" ] || { echo "FAILED: $1 is '$2', expected '$3'" >&2; fail=1; }; }
check format "$format" CLAP
check name "$name" Vornik
check "audio ports" "$audio" 2:2
check "MIDI ports" "$midi" 0:0
check parameters "$controls" 5:0
check file "$file" "$clap"
check index "$index" 0
grep -qw GUI <<<"${flags//,/ }" || { echo "FAILED: no editor found (flags '$flags')" >&2; fail=1; }
exit $fail
