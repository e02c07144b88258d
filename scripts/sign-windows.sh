#!/usr/bin/env bash
# Signs one Windows program in place with Authenticode (osslsigncode, SHA-256):
#   scripts/sign-windows.sh <file.exe>
# The certificate and its private key come from the PKCS#12 file VELARTO_SIGN_PFX, whose
# password (if it has one) is VELARTO_SIGN_PASSWORD; the signature is timestamped by the
# RFC 3161 server VELARTO_SIGN_TIMESTAMP_URL when one is given, so it stays valid after the
# certificate expires. The password reaches osslsigncode through a pipe, never its command
# line. Called by scripts/package-windows.sh and, for the uninstaller, by makensis.
set -euo pipefail
FILE="${1:?usage: sign-windows.sh <file>}"
: "${VELARTO_SIGN_PFX:?VELARTO_SIGN_PFX must name the signing certificate (a .pfx file)}"

args=(sign -pkcs12 "$VELARTO_SIGN_PFX" -h sha256 -n "Velarto Hub" -in "$FILE" -out "$FILE.signed")
[ -n "${VELARTO_SIGN_TIMESTAMP_URL:-}" ] && args+=(-ts "$VELARTO_SIGN_TIMESTAMP_URL")
rm -f "$FILE.signed"
if [ -n "${VELARTO_SIGN_PASSWORD:-}" ]; then
  osslsigncode "${args[@]}" -readpass /dev/fd/3 3< <(printf '%s' "$VELARTO_SIGN_PASSWORD") >/dev/null
else
  osslsigncode "${args[@]}" >/dev/null
fi
mv "$FILE.signed" "$FILE"
