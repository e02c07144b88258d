#!/usr/bin/env bash
# Builds the Windows setup program VelartoHub-Setup-<version>.exe with Debian's NSIS from
# the cross-built executable, the WebView2 loader and THIRD-PARTY-NOTICES beside it
# (build-windows/host, made by scripts/windows-tests.sh). Prints the setup program's path.
#
# Signing (Authenticode, SHA-256): given a certificate, a PKCS#12 file in VELARTO_SIGN_PFX
# with its password in VELARTO_SIGN_PASSWORD (and an RFC 3161 timestamp server in
# VELARTO_SIGN_TIMESTAMP_URL, for a signature that outlives the certificate), velarto-hub.exe,
# the uninstaller and the setup program are signed (scripts/sign-windows.sh);
# WebView2Loader.dll keeps Microsoft's own signature. Without a certificate the setup program
# is built unsigned, and the script says so.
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
SIGNING=()
if [ -n "${VELARTO_SIGN_PFX:-}" ]; then
  [ -f "$VELARTO_SIGN_PFX" ] || { echo "Certificado não encontrado: $VELARTO_SIGN_PFX" >&2; exit 1; }
  ensure_packages osslsigncode
  # Signed in a folder of its own: the build's copy stays as the linker made it.
  PROGRAM_DIR="$OUT/program"
  rm -rf "$PROGRAM_DIR"
  mkdir -p "$PROGRAM_DIR"
  cp "$SOURCE_DIR/velarto-hub.exe" "$PROGRAM_DIR/"
  scripts/sign-windows.sh "$PROGRAM_DIR/velarto-hub.exe"
  SIGNING=(-DPROGRAM_DIR="$PROGRAM_DIR" -DSIGN_COMMAND="$ROOT/scripts/sign-windows.sh")
else
  echo "Sem certificado (VELARTO_SIGN_PFX): o programa e o instalador saem sem assinatura." >&2
fi
rm -f "$SETUP"
makensis -V2 -DVERSION="$VERSION" -DSOURCE_DIR="$SOURCE_DIR" -DICON="$ROOT/icons/icon.ico" \
  -DOUTPUT="$SETUP" "${SIGNING[@]}" packaging/windows/installer.nsi >/dev/null
if [ ${#SIGNING[@]} -gt 0 ]; then scripts/sign-windows.sh "$SETUP"; fi
echo "$SETUP"
