#!/usr/bin/env bash
# Cross-builds the whole Windows app with mingw-w64 (against the WebView2 SDK
# restored from NuGet) and runs the host unit tests under Wine, headless, then the real
# Vercel CLI under node.exe through npm's own launcher (scripts/windows-tool-world.sh).
# Installs the cross compiler and Wine when missing. Everything it makes stays
# in build-windows/ (the SDK cache, the Wine prefix and its HOME too).
set -euo pipefail

# Wine runs with the address space laid out the same every time. Debian's Wine 8 has no
# preloader: its loader sits at a fixed address and the kernel puts the loader's heap at
# random in the GiB above it, now and then over Windows' fixed shared page, and that
# Wine process fails to start ("failed to map the shared user data"). When it is the
# console cmd makes for a .cmd launcher, the launched program makes a console of its own
# and waits on that console's input for ever.
if [ -z "${VELARTO_WINE_FIXED_LAYOUT:-}" ]; then
  export VELARTO_WINE_FIXED_LAYOUT=1
  exec setarch "$(uname -m)" --addr-no-randomize "$0" "$@"
fi
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="$ROOT/build-windows"
JOBS="${JOBS:-$(nproc)}"

PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 cmake ninja-build googletest nlohmann-json3-dev brotli dpkg-dev)
source scripts/packages.sh
ensure_packages "${PACKAGES[@]}"

TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
DEPS="$BUILD/deps"

# GoogleTest has no mingw package: build Debian's sources with the cross compiler once.
if [ ! -f "$DEPS/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "==> Building GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$BUILD/googletest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$BUILD/googletest" -j"$JOBS" >/dev/null
  cmake --install "$BUILD/googletest" >/dev/null
fi

# Brotli's decoder (for the compiled-in page) has no mingw package either: take
# Debian's own brotli sources with apt (signed indexes, checked hashes, Debian's
# patches applied) and build the decoder's two libraries with the cross compiler.
# The config also names the sources' licence and version, for THIRD-PARTY-NOTICES (one
# made before it did is made again).
BROTLI_CONFIG="$DEPS/lib/cmake/BrotliDecoder/BrotliDecoderConfig.cmake"
if [ ! -f "$BROTLI_CONFIG" ] || ! grep -q BrotliDecoder_LICENSE_FILE "$BROTLI_CONFIG"; then
  echo "==> Building the Brotli decoder for Windows"
  scripts/debian-source.sh brotli "$BUILD/brotli-source"
  cmake -S "$BUILD/brotli-source/brotli" -B "$BUILD/brotli" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DBROTLI_DISABLE_TESTS=ON >"$BUILD/brotli-configure.log" 2>&1
  cmake --build "$BUILD/brotli" -j"$JOBS" --target brotlidec-static >/dev/null
  mkdir -p "$DEPS/include" "$DEPS/lib" "$(dirname "$BROTLI_CONFIG")"
  rm -rf "$DEPS/include/brotli"
  cp -r "$BUILD/brotli-source/brotli/c/include/brotli" "$DEPS/include/"
  cp "$BUILD/brotli/libbrotlidec-static.a" "$BUILD/brotli/libbrotlicommon-static.a" "$DEPS/lib/"
  install -D -m 644 "$BUILD/brotli-source/brotli/LICENSE" "$DEPS/share/doc/brotli/LICENSE"
  BROTLI_VERSION=$(sed -n 's/^Version: *//p' "$BUILD/brotli/libbrotlidec.pc")
  cat >"$BROTLI_CONFIG" <<EOF_CONFIG
set(BrotliDecoder_VERSION "$BROTLI_VERSION")
set(BrotliDecoder_LICENSE_FILE "$DEPS/share/doc/brotli/LICENSE")
if(NOT TARGET Brotli::decoder)
  add_library(Brotli::decoder INTERFACE IMPORTED)
  set_target_properties(Brotli::decoder PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "$DEPS/include"
    INTERFACE_LINK_LIBRARIES "$DEPS/lib/libbrotlidec-static.a;$DEPS/lib/libbrotlicommon-static.a")
endif()
EOF_CONFIG
fi

# The WebView2 SDK, restored from NuGet and checked against the lock file.
echo "==> Restoring the WebView2 SDK"
WEBVIEW2_SDK="$(scripts/webview2-sdk.sh)"

# The page, compiled into the executable.
if [ ! -f dist/index.html ]; then
  echo "==> Building the page"
  [ -d node_modules ] || { echo "windows-tests: node_modules is missing; run ./scripts/setup.sh first" >&2; exit 1; }
  npx vite build --config vite.config.ts --logLevel warn
fi

# nlohmann/json is header-only, but the Linux package's config would put
# /usr/include (glibc's headers) on the cross compiler's path: give the cross
# build a copy of the headers with a config of its own.
JSON_CONFIG="$DEPS/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake"
if [ ! -f "$JSON_CONFIG" ] || [ /usr/include/nlohmann/json.hpp -nt "$JSON_CONFIG" ]; then
  mkdir -p "$DEPS/include" "$(dirname "$JSON_CONFIG")"
  rm -rf "$DEPS/include/nlohmann"
  cp -r /usr/include/nlohmann "$DEPS/include/"
  cat >"$JSON_CONFIG" <<EOF_CONFIG
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$DEPS/include")
endif()
EOF_CONFIG
  cat >"$DEPS/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake" <<EOF_VERSION
set(PACKAGE_VERSION 3)
set(PACKAGE_VERSION_COMPATIBLE TRUE)
EOF_VERSION
fi

# Wine links Documents and friends to $HOME when it creates a prefix, so HOME
# points at a scratch folder before the prefix exists.
export WINEPREFIX="$BUILD/wine-prefix"
export HOME="$BUILD/wine-home"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$WINEPREFIX"

stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

# A running server keeps each test start short and keeps ctest from hanging.
# One left over from an interrupted run of this prefix is replaced.
stop_wine
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
# Without a display Wine makes no top-level window unless it is given its
# null graphics driver, which the window tests need.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1

echo "==> Building the host for Windows"
cmake -S "$ROOT" -B "$BUILD/host" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
  -DVELARTO_PLATFORM=windows -DGTest_DIR="$DEPS/lib/cmake/GTest" \
  -Dnlohmann_json_DIR="$DEPS/lib/cmake/nlohmann_json" -DBrotliDecoder_DIR="$DEPS/lib/cmake/BrotliDecoder" \
  -DWEBVIEW2_SDK_DIR="$WEBVIEW2_SDK" -DVELARTO_DIST="$ROOT/dist" >/dev/null
cmake --build "$BUILD/host" -j"$JOBS" >/dev/null

# Left out here, and why:
# - LegacyImportLimitsTest: each creates 20000 real files, minutes under Wine;
#   the limits are platform-neutral and run in the Linux suite.
# - RealVercelTest: needs the simulated Vercel; tests/windows/real-vercel.windows.ts runs
#   each case alone, below.
# Tests that make links skip themselves where the system cannot make them (Wine 8).
EXCLUDED='^LegacyImportLimitsTest\.|^RealVercelTest\.'

# The desktop process starts with the first window and would keep that test's
# output pipe open (ctest then waits for it): have it started now, detached,
# and held until the server stops.
READY="$BUILD/desktop-ready"
rm -f "$READY"
wine "$BUILD/host/velarto_desktop_keeper.exe" "Z:$READY" </dev/null >/dev/null 2>&1 &
for _ in $(seq 300); do [ -f "$READY" ] && break; sleep 0.1; done
[ -f "$READY" ] || echo "windows-tests: Wine's desktop did not start; tests that make windows may be slow" >&2

echo "==> Host unit tests under Wine"
(cd "$BUILD/host" && ctest --output-on-failure -j"$JOBS" --timeout 300 -E "$EXCLUDED")

# node.exe and the real Vercel CLI behind npm's own vercel.cmd, against the simulated Vercel.
echo "==> The real Vercel CLI through npm's launcher under Wine"
TOOL_WORLD="$(scripts/windows-tool-world.sh)"
while IFS= read -r line; do export "$line"; done <<<"$TOOL_WORLD"
npx vitest run --config vitest.windows.config.ts
