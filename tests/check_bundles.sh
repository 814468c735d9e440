#!/usr/bin/env bash
# Checks the built plug-in bundles: the VST3 bundle's standard Linux layout, and that Debian's
# lv2info reads the LV2 bundle and reports both plug-ins with their ports, and that LV2's own
# schemas accept its description.
set -u
artefacts=$(cd "$1" && pwd)  # lv2info crashes on relative LV2_PATH entries
lv2_uri=$2
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi; }

vst3="$artefacts/VST3/Vornik.vst3"
check "VST3 bundle has Contents/x86_64-linux/Vornik.so" "[ -f '$vst3/Contents/x86_64-linux/Vornik.so' ]"
check "VST3 module exports GetPluginFactory" "nm -D --defined-only '$vst3/Contents/x86_64-linux/Vornik.so' | grep -q ' GetPluginFactory$'"

lv2="$artefacts/LV2/Vornik.lv2"
check "LV2 bundle has manifest.ttl, vornik.ttl, presets.ttl and Vornik.so" "[ -f '$lv2/manifest.ttl' ] && [ -f '$lv2/vornik.ttl' ] && [ -f '$lv2/presets.ttl' ] && [ -f '$lv2/Vornik.so' ]"
check "LV2 module exports its two entry points and nothing else" \
    "[ \"\$(nm -D --defined-only '$lv2/Vornik.so' | awk '\$2 == \"T\" {print \$3}' | sort | tr '\\n' ' ')\" = 'lv2_descriptor lv2ui_descriptor ' ]"
for variant in "$lv2_uri:2" "$lv2_uri-mono:1"; do
    uri=${variant%:*} channels=${variant##*:}
    # With LV2's own schemas on the path a host files the plug-in under its class.
    info=$(LV2_PATH="$artefacts/LV2:/usr/lib/lv2" lv2info "$uri" 2>&1)
    status=$?
    check "lv2info reads $uri" "[ $status -eq 0 ]"
    check "$uri is named, and filed as a compressor" \
        "grep -qE '^[[:space:]]*Name:[[:space:]]+Vornik' <<<\"\$info\" && grep -qE '^[[:space:]]*Class:[[:space:]]+Compressor Plugin$' <<<\"\$info\""
    check "$uri has $channels audio input(s) and output(s), 5 control inputs and 1 control output" \
        "[ \$(grep -A2 '^	Port' <<<\"\$info\" | grep -c 'lv2core#AudioPort') -eq $((2 * channels)) ] && [ \$(grep -A2 '^	Port' <<<\"\$info\" | grep -c 'lv2core#ControlPort') -eq 6 ]"
    check "$uri asks for no host feature" "! grep -q 'Required Features' <<<\"\$info\""
done
# The bundle's metadata against every LV2 schema Debian's lv2-dev installs (and nothing else that
# may lie in /usr/lib/lv2: other plug-ins' descriptions are no schemas): no errors.
schemas=$(dpkg -L lv2-dev | grep '^/usr/lib/lv2/.*\.ttl$' | grep -v '/manifest\.ttl$' | sort)
validation=$(sord_validate $schemas "$lv2"/*.ttl 2>&1)
check "sord_validate finds no errors (${validation##*$'\n'})" "grep -q '^Found 0 errors' <<<\"\$validation\""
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
