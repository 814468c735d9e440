#!/usr/bin/env bash
# The built LV2 in the hosts Linux users run an effect on files with, each setting the controls
# by symbol: lilv's lv2apply, GStreamer's lv2 element and ffmpeg's lv2 filter, stereo and mono.
# Each output must hold the very samples vornik-render writes at the same settings (32-bit float
# files in and out, so nothing is rounded on the way).
#   hosts_check.sh LV2_DIR VORNIK_RENDER
set -uo pipefail
lv2_dir=$(cd "$1" && pwd)
render=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LV2_PATH="$lv2_dir" GST_REGISTRY="$work/gst-registry.bin"
failed=0
check() { if "${@:2}" >"$work/log" 2>&1; then echo "ok: $1"; else echo "FAILED: $1"; sed 's/^/  /' "$work/log"; failed=1; fi; }

for channels in 2 1; do
    if [ "$channels" = 2 ]; then uri=urn:vornik:fet-compressor; else uri=urn:vornik:fet-compressor-mono; fi
    element=${uri//:/-}
    python3 "$here/float_wav.py" make "$work/in$channels.wav" 96000 "$channels"
    "$render" "$work/in$channels.wav" "$work/ref$channels.wav" --input 12 --ratio All --release 90 --bits 32 --quiet

    check "lv2apply ($channels ch) sounds as vornik-render" \
        bash -c "lv2apply -i '$work/in$channels.wav' -o '$work/lv2apply$channels.wav' -c input 12 -c ratio 4 -c release 90 '$uri' \
                 && python3 '$here/float_wav.py' same '$work/ref$channels.wav' '$work/lv2apply$channels.wav'"
    check "GStreamer's $element element ($channels ch) sounds as vornik-render" \
        bash -c "gst-launch-1.0 -q filesrc location='$work/in$channels.wav' ! wavparse ! audioconvert \
                 ! $element input=12 ratio=4 release=90 ! audioconvert ! audio/x-raw,format=F32LE \
                 ! wavenc ! filesink location='$work/gst$channels.wav' \
                 && python3 '$here/float_wav.py' same '$work/ref$channels.wav' '$work/gst$channels.wav'"
    check "ffmpeg's lv2 filter ($channels ch) sounds as vornik-render" \
        bash -c "ffmpeg -v error -y -i '$work/in$channels.wav' -af 'lv2=p=${uri//:/\\\\:}:c=input=12|ratio=4|release=90' \
                 -c:a pcm_f32le '$work/ffmpeg$channels.wav' \
                 && python3 '$here/float_wav.py' same '$work/ref$channels.wav' '$work/ffmpeg$channels.wav'"
done
exit $failed
