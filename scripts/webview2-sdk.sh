#!/usr/bin/env bash
# Restores the pinned WebView2 SDK (Microsoft.Web.WebView2 from NuGet) with the
# .NET SDK's own client and prints the folder of its native part (include/,
# x64/WebView2Loader.dll). The restore runs in locked mode: NuGet refuses the
# package unless its content hash is the one in scripts/webview2-sdk/packages.lock.json.
# The package and the restore's own files stay in a cache outside the sources
# (VELARTO_NUGET_CACHE, by default build-windows/nuget); nothing is committed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
PROJECT="$ROOT/scripts/webview2-sdk"
CACHE="${VELARTO_NUGET_CACHE:-$ROOT/build-windows/nuget}"

if ! command -v dotnet >/dev/null; then
  echo "webview2-sdk: the .NET SDK (dotnet) is needed to restore the WebView2 SDK from NuGet" >&2
  exit 1
fi

VERSION="$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\[\([0-9.]*\)\]".*/\1/p' "$PROJECT/WebView2Sdk.csproj")"
[ -n "$VERSION" ] || { echo "webview2-sdk: no pinned version in WebView2Sdk.csproj" >&2; exit 1; }

# The restore writes obj/ beside the project: give it a copy in the cache.
WORK="$CACHE/restore"
mkdir -p "$WORK"
cp "$PROJECT/WebView2Sdk.csproj" "$PROJECT/packages.lock.json" "$WORK/"
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
if ! dotnet restore "$WORK/WebView2Sdk.csproj" --locked-mode --packages "$CACHE/packages" >"$WORK/restore.log" 2>&1; then
  cat "$WORK/restore.log" >&2
  echo "webview2-sdk: the restore of Microsoft.Web.WebView2 $VERSION failed (above)" >&2
  exit 1
fi

NATIVE="$CACHE/packages/microsoft.web.webview2/$VERSION/build/native"
for file in include/WebView2.h x64/WebView2Loader.dll; do
  [ -f "$NATIVE/$file" ] || { echo "webview2-sdk: $NATIVE/$file is missing after the restore" >&2; exit 1; }
done
echo "$NATIVE"
