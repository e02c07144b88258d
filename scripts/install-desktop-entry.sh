#!/usr/bin/env bash
# Adds Velarto Hub to the desktop's application menu for this user.
set -euo pipefail
cd "$(dirname "$0")/.."
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
icons="${XDG_DATA_HOME:-$HOME/.local/share}/icons/hicolor/128x128/apps"
mkdir -p "$apps" "$icons"
cp icons/128x128.png "$icons/com.velarto.hub.png"
sed "s|@EXEC@|$PWD/build/velarto-hub|" packaging/linux/com.velarto.hub.desktop > "$apps/com.velarto.hub.desktop"
