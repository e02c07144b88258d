#!/usr/bin/env bash
# Builds the Windows setup program and runs it as a user would, silently, in a private
# Wine prefix: the files, the shortcuts and the Uninstall key are there, the installed
# program starts (and, with no WebView2 Runtime under Wine, ends with 101), and the silent
# uninstaller removes the program but keeps the user's data. The setup program is built as a
# release is, signed (with a code-signing certificate and a time-stamp authority made for this
# run), and each signature is checked with osslsigncode verify; a build without a certificate
# is unsigned and says so. The setup program's WebView2 Runtime check runs alone against the
# ways the runtime's registry keys can be.
set -euo pipefail
# Wine with a fixed address-space layout: see scripts/windows-tests.sh.
if [ -z "${VELARTO_WINE_FIXED_LAYOUT:-}" ]; then
  export VELARTO_WINE_FIXED_LAYOUT=1
  exec setarch "$(uname -m)" --addr-no-randomize "$0" "$@"
fi
cd "$(dirname "$0")/../.."
ROOT="$PWD"
VERSION=$(sed -n 's/^project(velarto_hub VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
source scripts/packages.sh
ensure_packages osslsigncode openssl

SCRATCH="$ROOT/build-windows/setup-test"
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"

# Without a certificate: built, unsigned, and said so.
./scripts/package-windows.sh 2>"$SCRATCH/unsigned.err" >/dev/null
UNSIGNED_SAID=$(cat "$SCRATCH/unsigned.err")
UNSIGNED_VERIFIES=no
if osslsigncode verify -in "$ROOT/build-windows/packages/VelartoHub-Setup-$VERSION.exe" >/dev/null 2>&1; then
  UNSIGNED_VERIFIES=yes
fi

# As a release: signed with a throwaway certificate, timestamped by a throwaway authority.
SIGNING="$SCRATCH/signing"
PFX_PASSWORD="senha de teste $RANDOM"
tests/packaging/signing-fixture.sh "$SIGNING" "$PFX_PASSWORD"
node tests/packaging/timestamp-authority.mjs "$SIGNING/tsa.cnf" >"$SIGNING/tsa.port" &
TSA_PID=$!
trap 'kill "$TSA_PID" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$SIGNING/tsa.port" ] && break; sleep 0.1; done
SETUP=$(VELARTO_SIGN_PFX="$SIGNING/signer.pfx" VELARTO_SIGN_PASSWORD="$PFX_PASSWORD" \
  VELARTO_SIGN_TIMESTAMP_URL="http://127.0.0.1:$(cat "$SIGNING/tsa.port")/" ./scripts/package-windows.sh | tail -n 1)
export WINEPREFIX="$SCRATCH/prefix" HOME="$SCRATCH/home" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$WINEPREFIX"
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
stop_all() {
  kill "$TSA_PID" 2>/dev/null || true
  stop_wine
}
trap stop_all EXIT
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

failures=0
fail() {
  echo "FALHOU: $*" >&2
  failures=$((failures + 1))
}
unix_path() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
LOCAL=$(unix_path '%LOCALAPPDATA%')
ROAMING=$(unix_path '%APPDATA%')
PROGRAM="$LOCAL/Programs/Velarto Hub"
KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.velarto.hub'

# Each signature: Authenticode with SHA-256, chained to the run's certificate, timestamped.
signed() {
  local report
  report=$(osslsigncode verify -CAfile "$SIGNING/signer.pem" -TSA-CAfile "$SIGNING/tsa.pem" -in "$1" 2>&1) ||
    return 1
  grep -q "Message digest algorithm *: SHA256" <<<"$report" &&
    grep -q "Timestamp Server Signature verification: ok" <<<"$report"
}
grep -q "sem assinatura" <<<"$UNSIGNED_SAID" || fail "sem certificado, o empacotamento não disse que sai sem assinatura"
[ "$UNSIGNED_VERIFIES" = no ] || fail "sem certificado, o instalador saiu assinado"
signed "$SETUP" || fail "o instalador não está assinado"
signed "$ROOT/build-windows/packages/program/velarto-hub.exe" || fail "o programa empacotado não está assinado"

wine "$SETUP" /S </dev/null >/dev/null 2>&1 || fail "o instalador terminou com erro"
for file in velarto-hub.exe WebView2Loader.dll THIRD-PARTY-NOTICES.txt Desinstalar.exe; do
  [ -f "$PROGRAM/$file" ] || fail "falta $PROGRAM/$file"
done
# The licences of what the program bundles, beside it: the page's npm packages and the
# libraries linked in or shipped with it, each with its text.
tests/packaging/check-notices.sh "$PROGRAM/THIRD-PARTY-NOTICES.txt" nlohmann/json "Brotli decoder" \
  "mingw-w64 runtime" "WebView2 loader" || fail "THIRD-PARTY-NOTICES.txt incompleto"
[ -f "$ROAMING/Microsoft/Windows/Start Menu/Programs/Velarto Hub.lnk" ] || fail "falta o atalho no menu Iniciar"
registry=$(wine reg query "$KEY" 2>/dev/null | tr -d '\r')
for value in "DisplayName    REG_SZ    Velarto Hub" "DisplayVersion    REG_SZ    $VERSION" \
  "Publisher    REG_SZ    Velarto" "DisplayIcon" "EstimatedSize    REG_DWORD" "UninstallString" \
  "QuietUninstallString"; do
  grep -qF "$value" <<<"$registry" || fail "chave de desinstalação sem '$value': $registry"
done

signed "$PROGRAM/velarto-hub.exe" || fail "o programa instalado não está assinado"
signed "$PROGRAM/Desinstalar.exe" || fail "o desinstalador não está assinado"
# Microsoft's loader goes out as Microsoft signed it.
cmp -s "$PROGRAM/WebView2Loader.dll" "$ROOT/build-windows/host/WebView2Loader.dll" ||
  fail "WebView2Loader.dll não é o da Microsoft"

# Wine has no WebView2 Runtime: the installed program says so and ends with 101.
set +e
wine "$PROGRAM/velarto-hub.exe" </dev/null >"$SCRATCH/run.out" 2>&1
status=$?
set -e
[ "$status" -eq 101 ] || fail "o programa instalado terminou com $status: $(cat "$SCRATCH/run.out")"

# Installing again over the old copy (an upgrade) works.
wine "$SETUP" /S </dev/null >/dev/null 2>&1 || fail "a reinstalação terminou com erro"

# The user's data: the web view profile the program keeps under the identifier.
mkdir -p "$LOCAL/com.velarto.hub"
echo dados >"$LOCAL/com.velarto.hub/Local Storage.marker"
wine "$PROGRAM/Desinstalar.exe" /S </dev/null >/dev/null 2>&1 || fail "o desinstalador terminou com erro"
# The uninstaller runs on from a copy of itself in the temporary folder.
for _ in $(seq 120); do
  [ -e "$PROGRAM/Desinstalar.exe" ] || break
  sleep 0.5
done
[ ! -e "$PROGRAM/velarto-hub.exe" ] || fail "o desinstalador deixou o programa"
[ ! -e "$PROGRAM/THIRD-PARTY-NOTICES.txt" ] || fail "o desinstalador deixou THIRD-PARTY-NOTICES.txt"
[ ! -e "$ROAMING/Microsoft/Windows/Start Menu/Programs/Velarto Hub.lnk" ] || fail "o desinstalador deixou o atalho"
if wine reg query "$KEY" >/dev/null 2>&1; then fail "o desinstalador deixou a chave de desinstalação"; fi
[ -f "$LOCAL/com.velarto.hub/Local Storage.marker" ] || fail "o desinstalador apagou os dados do usuário"

# The setup program's WebView2 Runtime check: a "pv" of 0.0.0.0 (or empty) means "not
# installed" under that key only, and the search goes on (per machine 32-bit, 64-bit, per user).
PROBE="$SCRATCH/probe/webview2-probe.exe"
mkdir -p "$(dirname "$PROBE")"
makensis -V2 -DRUNTIME_CHECK="$ROOT/packaging/windows/webview2-runtime.nsh" -DOUTPUT="$PROBE" \
  tests/packaging/webview2-probe.nsi >/dev/null
CLIENT='Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
RUNTIME_KEYS=("HKLM\\SOFTWARE\\WOW6432Node\\$CLIENT" "HKLM\\SOFTWARE\\$CLIENT" "HKCU\\Software\\$CLIENT")
# Per case: pv per machine (32-bit view), per machine (64-bit), per user ("-": no key), then
# what the check finds.
while IFS='|' read -r machine32 machine64 user expected; do
  values=("$machine32" "$machine64" "$user")
  for i in 0 1 2; do
    wine reg delete "${RUNTIME_KEYS[$i]}" /f >/dev/null 2>&1 || true
    if [ "${values[$i]}" != - ]; then
      wine reg add "${RUNTIME_KEYS[$i]}" /v pv /d "${values[$i]}" /f >/dev/null 2>&1
    fi
  done
  rm -f "$SCRATCH/probe/webview2.txt"
  wine "$PROBE" </dev/null >/dev/null 2>&1 || true
  found=$(cat "$SCRATCH/probe/webview2.txt" 2>/dev/null || echo "(nada)")
  [ "$found" = "[$expected]" ] ||
    fail "WebView2 com pv '$machine32' '$machine64' '$user': achou $found, esperava [$expected]"
done <<'CASES'
-|-|-|
0.0.0.0|-|131.0.2903.70|131.0.2903.70
0.0.0.0|0.0.0.0|131.0.2903.70|131.0.2903.70
131.0.2903.70|-|-|131.0.2903.70
0.0.0.0|130.0.2849.56|-|130.0.2849.56
|-|128.0.2739.42|128.0.2739.42
-|0.0.0.0|0.0.0.0|
CASES

if [ "$failures" -gt 0 ]; then
  echo "$failures verificação(ões) do instalador do Windows falharam" >&2
  exit 1
fi
echo "Instalador do Windows conferido: $(basename "$SETUP")"
