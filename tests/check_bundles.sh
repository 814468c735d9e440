#!/usr/bin/env bash
# Checks the built plug-in bundles: the VST3 bundle's standard Linux layout, and that Debian's
# lv2info reads the LV2 bundle and reports our plug-in with its audio ports and parameters.
set -u
artefacts=$(cd "$1" && pwd)  # lv2info crashes on relative LV2_PATH entries
lv2_uri=$2
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi; }

vst3="$artefacts/VST3/Vornik.vst3"
check "VST3 bundle has Contents/x86_64-linux/Vornik.so" "[ -f '$vst3/Contents/x86_64-linux/Vornik.so' ]"
check "VST3 module exports GetPluginFactory" "nm -D --defined-only '$vst3/Contents/x86_64-linux/Vornik.so' | grep -q ' GetPluginFactory$'"

lv2="$artefacts/LV2/Vornik.lv2"
check "LV2 bundle has manifest.ttl and libVornik.so" "[ -f '$lv2/manifest.ttl' ] && [ -f '$lv2/libVornik.so' ]"
info=$(LV2_PATH="$artefacts/LV2" lv2info "$lv2_uri" 2>&1)
status=$?
check "lv2info reads the bundle" "[ $status -eq 0 ]"
check "lv2info reports the name Vornik" "grep -qE '^[[:space:]]*Name:[[:space:]]+Vornik$' <<<\"\$info\""
check "lv2info lists two audio inputs and two outputs" \
    "[ \$(grep -c 'Symbol:      audio_in_' <<<\"\$info\") -eq 2 ] && [ \$(grep -c 'Symbol:      audio_out_' <<<\"\$info\") -eq 2 ]"
# With LV2's own schemas on the path a host files the plug-in under its class.
classified=$(LV2_PATH="$artefacts/LV2:/usr/lib/lv2" lv2info "$lv2_uri" 2>&1)
check "lv2info files it as a compressor" "grep -qE '^[[:space:]]*Class:[[:space:]]+Compressor Plugin$' <<<\"\$classified\""
# The bundle's metadata against every LV2 schema Debian's lv2-dev installs: no errors.
schemas=$(find /usr/lib/lv2 -name '*.ttl' ! -name manifest.ttl | sort)
validation=$(sord_validate $schemas "$lv2"/*.ttl 2>&1)
check "sord_validate finds no errors (${validation##*$'\n'})" "grep -q '^Found 0 errors' <<<\"\$validation\""
check "Input and Output are in dB, Attack and Release in ms" \
    "[ \$(grep -c 'units:unit units:db' '$lv2/dsp.ttl') -eq 2 ] && [ \$(grep -c 'units:unit units:ms' '$lv2/dsp.ttl') -eq 2 ]"
check "the ratio's five choices are labelled" "[ \$(grep -cE 'rdfs:label \"(4:1|8:1|12:1|20:1|All)\"' '$lv2/dsp.ttl') -eq 5 ]"
check "no empty address or label" "! grep -qE '<>|rdfs:label \"\"' '$lv2'/*.ttl"
au="$artefacts/AU/Vornik.component"
check "Audio Unit stand-in bundle has its module and Info.plist" "[ -f '$au/Contents/x86_64-linux/Vornik.so' ] && [ -f '$au/Contents/Info.plist' ]"
check "Audio Unit module exports both factories" \
    "nm -D --defined-only '$au/Contents/x86_64-linux/Vornik.so' | grep -q ' VornikAUFactory$' && nm -D --defined-only '$au/Contents/x86_64-linux/Vornik.so' | grep -q ' JuceAUFactory$'"
check "Info.plist registers an effect with our codes and factory" "python3 - '$au/Contents/Info.plist' <<'PY'
import plistlib, sys
c = plistlib.load(open(sys.argv[1], 'rb'))['AudioComponents'][0]
assert (c['type'], c['subtype'], c['manufacturer'], c['factoryFunction']) == ('aufx', 'Vfet', 'Vrnk', 'VornikAUFactory'), c
assert c['name'].endswith('Vornik') and isinstance(c['version'], int), c
PY"
check "Standalone binary exists" "[ -x '$artefacts/Standalone/Vornik' ]"
exit $failed
