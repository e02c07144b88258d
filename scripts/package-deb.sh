#!/usr/bin/env bash
# Builds the Debian package velarto-hub_<version>_amd64.deb from the release build in
# build/ (run ./scripts/setup.sh first). The package is written to build/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
source scripts/packages.sh
ensure_packages dpkg-dev fakeroot

VERSION=$(sed -n 's/^project(velarto_hub VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
BINARY="$ROOT/build/velarto-hub"
NOTICES="$ROOT/build/THIRD-PARTY-NOTICES"
for file in "$BINARY" "$NOTICES"; do
  [ -f "$file" ] || { echo "Falta ${file#"$ROOT/"}: rode ./scripts/setup.sh" >&2; exit 1; }
done

OUT="$ROOT/build/packages"
STAGE="$OUT/velarto-hub_${VERSION}_amd64"
rm -rf "$STAGE"
mkdir -p "$STAGE/DEBIAN" "$STAGE/usr/bin" "$STAGE/usr/share/applications" \
  "$STAGE/usr/share/metainfo" "$STAGE/usr/share/doc/velarto-hub"

install -m 755 -s "$BINARY" "$STAGE/usr/bin/velarto-hub"
sed "s|@EXEC@|velarto-hub|" packaging/linux/com.velarto.hub.desktop \
  > "$STAGE/usr/share/applications/com.velarto.hub.desktop"
sed "s|@VERSION@|$VERSION|" packaging/linux/com.velarto.hub.metainfo.xml \
  > "$STAGE/usr/share/metainfo/com.velarto.hub.metainfo.xml"
for size in 32x32 128x128; do
  install -D -m 644 "icons/$size.png" "$STAGE/usr/share/icons/hicolor/$size/apps/com.velarto.hub.png"
done
install -D -m 644 icons/128x128@2x.png "$STAGE/usr/share/icons/hicolor/256x256/apps/com.velarto.hub.png"
install -D -m 644 icons/icon.svg "$STAGE/usr/share/icons/hicolor/scalable/apps/com.velarto.hub.svg"
install -m 644 "$NOTICES" "$STAGE/usr/share/doc/velarto-hub/THIRD-PARTY-NOTICES"

cat >"$STAGE/usr/share/doc/velarto-hub/copyright" <<EOF_COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: velarto-hub
Source: https://velarto.app

Files: *
Copyright: 2026 Velarto
License: proprietary
 Todos os direitos reservados.
Comment: The program includes software by others: the npm packages of its page
 and the libraries compiled into it. Their licences are in
 /usr/share/doc/velarto-hub/THIRD-PARTY-NOTICES.
 .
 O programa inclui software de terceiros: os pacotes npm da sua página e as
 bibliotecas compiladas nele. As licenças estão em
 /usr/share/doc/velarto-hub/THIRD-PARTY-NOTICES.
EOF_COPYRIGHT
printf 'velarto-hub (%s) unstable; urgency=medium\n\n  * Versão %s.\n\n -- Velarto <suporte@velarto.app>  %s\n' \
  "$VERSION" "$VERSION" "$(date -R -d 2026-12-14)" | gzip -9n >"$STAGE/usr/share/doc/velarto-hub/changelog.gz"

# The libraries the binary links, as Debian's own tool computes them.
SHLIBS=$(mktemp -d)
mkdir -p "$SHLIBS/debian"
printf 'Source: velarto-hub\n\nPackage: velarto-hub\nArchitecture: amd64\n' >"$SHLIBS/debian/control"
DEPENDS=$(cd "$SHLIBS" && dpkg-shlibdeps -O "$STAGE/usr/bin/velarto-hub" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
rm -rf "$SHLIBS"

INSTALLED_KB=$(du -sk --exclude=DEBIAN "$STAGE" | cut -f1)
cat >"$STAGE/DEBIAN/control" <<EOF_CONTROL
Package: velarto-hub
Version: $VERSION
Section: devel
Priority: optional
Architecture: amd64
Maintainer: Velarto <suporte@velarto.app>
Installed-Size: $INSTALLED_KB
Depends: $DEPENDS
Recommends: x-terminal-emulator | xterm, gnome-keyring | org.freedesktop.secrets, git
Homepage: https://velarto.app
Description: crie e publique apps web com o Claude Code
 O Velarto Hub cria um aplicativo web a partir de um nome: registra o projeto,
 cria o repositório no GitHub, publica na Vercel e abre o Claude Code na pasta
 do app. Também prepara o computador e conecta as contas.
EOF_CONTROL
(cd "$STAGE" && find usr -type f -exec md5sum {} + | sort -k2) >"$STAGE/DEBIAN/md5sums"

find "$STAGE" -type d -exec chmod 755 {} +
fakeroot dpkg-deb --build -Zxz "$STAGE" "$OUT/velarto-hub_${VERSION}_amd64.deb" >/dev/null
rm -rf "$STAGE"
echo "$OUT/velarto-hub_${VERSION}_amd64.deb"
