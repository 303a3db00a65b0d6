# Shared helpers of scripts/run and scripts/test. Sourced, not executed.

TALVOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian 12 packages the build, the program and the tests need.
TALVOR_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev
    libsqlite3-dev sqlite3 libssl-dev
    libxlsxwriter-dev libzip-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core poppler-utils
)

talvor_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "error: root rights are needed to install packages (no sudo found): $*" >&2
        return 1
    fi
}

talvor_missing_packages() {
    local pkg status
    for pkg in "${TALVOR_PACKAGES[@]}"; do
        status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
        if [ "$status" != "install ok installed" ]; then
            printf '%s\n' "$pkg"
        fi
    done
}

# Installs whatever is missing; does nothing when everything is present.
talvor_ensure_packages() {
    local missing
    mapfile -t missing < <(talvor_missing_packages)
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "installing missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -print -quit 2>/dev/null)" ]; then
        talvor_as_root apt-get update -q
    fi
    if ! talvor_as_root apt-get install -y -q --no-install-recommends "${missing[@]}"; then
        # Stale package lists are the usual cause; refresh once and try again.
        talvor_as_root apt-get update -q
        talvor_as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

talvor_generator_args() {
    if command -v ninja >/dev/null 2>&1; then
        echo "-G Ninja"
    fi
}

talvor_jobs() {
    nproc 2>/dev/null || echo 2
}
