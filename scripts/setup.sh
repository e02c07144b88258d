#!/usr/bin/env bash
# Installs whatever is missing (Debian packages, npm packages) and builds the
# page and the host. Idempotent: fast when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config clang-format-14
  libwebkit2gtk-4.1-dev libsoup-3.0-dev libsecret-1-dev libbrotli-dev brotli nlohmann-json3-dev
  libgtest-dev googletest
  xvfb xauth webkit2gtk-driver gnome-keyring libsecret-tools dbus-x11 dbus
  python3-gi openssl
)

# The machine's own Node.js (with npm 11) is kept; Debian's is only a fallback.
command -v node >/dev/null && command -v npm >/dev/null || PACKAGES+=(nodejs npm)
source scripts/packages.sh
ensure_packages "${PACKAGES[@]}"

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "==> Installing npm packages"
  npm ci --no-audit --no-fund --loglevel=error
fi

echo "==> Building the page"
npx vite build --config vite.config.ts --logLevel warn

echo "==> Building the host"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELARTO_DIST="$PWD/dist" >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
