# Sourced by setup, patch-juce and the patches' test: our patches to JUCE in the order they apply.
# fixes/ first (faults of JUCE's, each independent of ours), then features/ (what we add on top).
#
# juce_patches <checkout root>  prints each patch's path, one a line.
juce_patches() {
    local root=$1 kind p
    for kind in fixes features; do
        for p in "$root"/cmake/patches/"$kind"/*.patch; do
            [ -e "$p" ] && printf '%s\n' "$p"
        done
    done
    return 0
}
