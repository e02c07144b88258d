#!/usr/bin/env bash
# Builds the Windows setup program and runs it as a user would, silently, in a private
# Wine prefix: the files, the shortcuts and the Uninstall key are there, the installed
# program starts (and, with no WebView2 Runtime under Wine, ends with 101), and the silent
# uninstaller removes the program but keeps the user's data.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"
SETUP=$(./scripts/package-windows.sh | tail -n 1)
VERSION=$(sed -n 's/^project(velarto_hub VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

SCRATCH="$ROOT/build-windows/setup-test"
rm -rf "$SCRATCH"
export WINEPREFIX="$SCRATCH/prefix" HOME="$SCRATCH/home" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$WINEPREFIX"
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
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

if [ "$failures" -gt 0 ]; then
  echo "$failures verificação(ões) do instalador do Windows falharam" >&2
  exit 1
fi
echo "Instalador do Windows conferido: $(basename "$SETUP")"
