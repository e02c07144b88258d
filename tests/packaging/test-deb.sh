#!/usr/bin/env bash
# Builds the Debian package and checks it as a user's machine would take it: its control
# fields, its contents, an installation into a throwaway root whose binary finds every
# library it links, the desktop entry and metainfo validated, and lintian without errors.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
ensure_packages lintian desktop-file-utils appstream

DEB=$(./scripts/package-deb.sh | tail -n 1)
VERSION=$(sed -n 's/^project(velarto_hub VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
failures=0
fail() {
  echo "FALHOU: $*" >&2
  failures=$((failures + 1))
}
expect_field() {
  local field="$1" pattern="$2" value
  value=$(dpkg-deb -f "$DEB" "$field")
  grep -qE -- "$pattern" <<<"$value" || fail "$field = '$value' (esperado: $pattern)"
}

[ "$(basename "$DEB")" = "velarto-hub_${VERSION}_amd64.deb" ] || fail "nome do pacote: $DEB"
expect_field Package '^velarto-hub$'
expect_field Version "^${VERSION//./\\.}$"
expect_field Architecture '^amd64$'
expect_field Depends 'libwebkit2gtk-4\.1-0'
expect_field Depends 'libsecret-1-0'
expect_field Depends 'libsoup-3\.0-0'
expect_field Recommends 'x-terminal-emulator'
expect_field Recommends 'gnome-keyring'

ROOT=$(mktemp -d)
trap 'rm -rf "$ROOT"' EXIT
dpkg-deb -x "$DEB" "$ROOT"
for path in usr/bin/velarto-hub usr/share/applications/com.velarto.hub.desktop \
  usr/share/metainfo/com.velarto.hub.metainfo.xml usr/share/doc/velarto-hub/copyright \
  usr/share/doc/velarto-hub/THIRD-PARTY-NOTICES \
  usr/share/icons/hicolor/32x32/apps/com.velarto.hub.png \
  usr/share/icons/hicolor/128x128/apps/com.velarto.hub.png \
  usr/share/icons/hicolor/256x256/apps/com.velarto.hub.png \
  usr/share/icons/hicolor/scalable/apps/com.velarto.hub.svg; do
  [ -e "$ROOT/$path" ] || fail "falta $path"
done
[ -x "$ROOT/usr/bin/velarto-hub" ] || fail "o binário não é executável"
grep -qx 'Exec=velarto-hub' "$ROOT/usr/share/applications/com.velarto.hub.desktop" ||
  fail "a entrada do menu não abre velarto-hub pelo PATH"

# The licences of what the package bundles: every npm package of the page and the
# header-only library compiled in, each with its text; copyright points to them.
tests/packaging/check-notices.sh "$ROOT/usr/share/doc/velarto-hub/THIRD-PARTY-NOTICES" nlohmann/json ||
  fail "THIRD-PARTY-NOTICES incompleto"
grep -q '/usr/share/doc/velarto-hub/THIRD-PARTY-NOTICES' "$ROOT/usr/share/doc/velarto-hub/copyright" ||
  fail "copyright não indica THIRD-PARTY-NOTICES"

missing=$(ldd "$ROOT/usr/bin/velarto-hub" | grep 'not found' || true)
[ -z "$missing" ] || fail "bibliotecas não encontradas: $missing"
desktop-file-validate "$ROOT/usr/share/applications/com.velarto.hub.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$ROOT/usr/share/metainfo/com.velarto.hub.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$ROOT/usr/share/metainfo/com.velarto.hub.metainfo.xml" ||
  fail "appstreamcli validate"

# The installed binary starts: without a display it says why and ends with 101.
set +e
output=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$ROOT/home" "$ROOT/usr/bin/velarto-hub" 2>&1)
status=$?
set -e
[ "$status" -eq 101 ] || fail "sem tela, o binário instalado terminou com $status: $output"

# The README's install command, as a user types it in the folder of the download; simulated,
# so that this machine is left as it is: apt takes the file and finds every dependency.
apt_output=$(cd "$(dirname "$DEB")" && apt install --simulate "./$(basename "$DEB")" 2>&1) ||
  fail "apt install ./$(basename "$DEB"): $apt_output"
grep -q "^Inst velarto-hub " <<<"$apt_output" || fail "apt install não instalaria o pacote: $apt_output"

errors=$(lintian --fail-on none "$DEB" 2>/dev/null | grep '^E:' || true)
[ -z "$errors" ] || fail "lintian: $errors"

if [ "$failures" -gt 0 ]; then
  echo "$failures verificação(ões) do pacote Debian falharam" >&2
  exit 1
fi
echo "Pacote Debian conferido: $(basename "$DEB")"
