# Sourced by setup and the checks: installs the Debian packages a step needs that are missing.
#
# ensure_packages <who> <package>...  installs what is missing with apt-get (as root, or through
# sudo), quietly; refreshes the package lists first when any is missing, because on a fresh
# machine they are empty or stale. Fails, naming the packages, when the install fails.

_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"
    elif command -v sudo >/dev/null; then sudo "$@"
    else printf '[%s] ERROR: need root to run: %s\n' "$who" "$*" >&2; return 1; fi
}

ensure_packages() {
    local who=$1 p
    shift
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    printf '[%s] installing Debian packages: %s\n' "$who" "${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    _as_root apt-get update -qq || { printf '[%s] ERROR: apt-get update failed\n' "$who" >&2; return 1; }
    _as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
        || { printf '[%s] ERROR: apt-get install failed for: %s\n' "$who" "${missing[*]}" >&2; return 1; }
}
