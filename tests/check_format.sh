#!/usr/bin/env bash
# Our own C and C++ files against .clang-format (JUCE's layout), with Debian's clang-format 14:
# names each file whose layout differs, and how to mend it.
# Usage: tests/check_format.sh [SOURCE_DIR]
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2
format=$(command -v clang-format-14 || command -v clang-format) || { echo "FAILED: clang-format-14 is not installed"; exit 1; }

if [ -d .git ] || git rev-parse --git-dir >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' '*.inl' | grep -v '^fuzz/corpus/')
else
    mapfile -t files < <(find . -path ./build -prune -o -path ./.deps -prune -o -path './build-*' -prune -o -path ./fuzz/corpus -prune \
                             -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.inl' \) -print | sed 's|^\./||' | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "FAILED: no sources found under $root"; exit 1; }

differ=()
for f in "${files[@]}"; do
    "$format" --dry-run -Werror "$f" >/dev/null 2>&1 || differ+=("$f")
done
if [ ${#differ[@]} -gt 0 ]; then
    printf 'FAILED: laid out otherwise than .clang-format says: %s\n' "${differ[@]}"
    echo "mend with: $format -i ${differ[*]}"
    exit 1
fi
echo "ok: ${#files[@]} files as .clang-format lays them out"
