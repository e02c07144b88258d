#!/usr/bin/env bash
# Builds the Windows setup program VelartoHub-Setup-<version>.exe with Debian's NSIS from
# the cross-built executable, the WebView2 loader and THIRD-PARTY-NOTICES beside it
# (build-windows/host, made by scripts/windows-tests.sh). Prints the setup program's path.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
source scripts/packages.sh
ensure_packages nsis

VERSION=$(sed -n 's/^project(velarto_hub VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
SOURCE_DIR="${SOURCE_DIR:-$ROOT/build-windows/host}"
for file in velarto-hub.exe WebView2Loader.dll THIRD-PARTY-NOTICES; do
  [ -f "$SOURCE_DIR/$file" ] || { echo "Falta $SOURCE_DIR/$file: rode ./scripts/windows-tests.sh" >&2; exit 1; }
done
OUT="$ROOT/build-windows/packages"
mkdir -p "$OUT"
SETUP="$OUT/VelartoHub-Setup-$VERSION.exe"
makensis -V2 -DVERSION="$VERSION" -DSOURCE_DIR="$SOURCE_DIR" -DICON="$ROOT/icons/icon.ico" \
  -DOUTPUT="$SETUP" packaging/windows/installer.nsi >/dev/null
echo "$SETUP"
