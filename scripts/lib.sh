# Shared by the scripts of this folder. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
# Parallel jobs of builds and test runs; TAVLO_JOBS limits them on a shared machine.
JOBS="${TAVLO_JOBS:-$(nproc)}"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whatever of scripts/packages.txt is missing, non-interactively.
install_packages() {
    local missing=()
    local pkg
    while read -r pkg; do
        [ -z "$pkg" ] && continue
        case "$pkg" in \#*) continue ;; esac
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done < "$ROOT/scripts/packages.txt"
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
    fi
}

# configure DIR [cmake arguments...]: a build tree in DIR.
configure() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >&2
}

# build/ is one tree for every script. The tests and benchmarks are switched on in
# each configuring here, so that a tree configured without them (by hand) gets them
# back; scripts/run builds only what the tool needs from the same tree.
configure_build() {
    configure "$BUILD" -DTAVLO_BUILD_TESTS=ON -DTAVLO_BUILD_BENCH=ON
}

# The tool, its template and its manual page (man -l build/docs/tavlo.1), nothing else.
build_tool() {
    configure_build
    cmake --build "$BUILD" -j "$JOBS" --target tavlo_tool tavlo_man_page >&2
}

# The tool, its tests and benchmarks.
build_all() {
    configure_build
    cmake --build "$BUILD" -j "$JOBS" >&2
}
