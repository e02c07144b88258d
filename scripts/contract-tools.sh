#!/usr/bin/env bash
# Puts the real GitHub CLI (Debian's release) and the Vercel CLI (a pinned npm
# release) into a private prefix, for the contract tests: nothing lands on the
# system PATH, so the end-to-end tests keep seeing only their fakes.
# Prints nothing on success; the tools end up in $CONTRACT_TOOLS/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
CONTRACT_TOOLS="${CONTRACT_TOOLS:-$PWD/build/contract-tools}"
# The newest release that installs from the registry copy these machines reach.
VERCEL_RELEASE=60.1.3
mkdir -p "$CONTRACT_TOOLS/bin" "$CONTRACT_TOOLS/debs"

if [ ! -x "$CONTRACT_TOOLS/gh/usr/bin/gh" ]; then
  echo "==> Unpacking Debian's gh for the contract tests"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if ! (cd "$CONTRACT_TOOLS/debs" && apt-get download gh >/dev/null 2>&1); then
    $sudo apt-get update -qq
    (cd "$CONTRACT_TOOLS/debs" && apt-get download gh >/dev/null)
  fi
  rm -rf "$CONTRACT_TOOLS/gh"
  dpkg-deb -x "$(ls "$CONTRACT_TOOLS"/debs/gh_*.deb | tail -n 1)" "$CONTRACT_TOOLS/gh"
fi
ln -sf "$CONTRACT_TOOLS/gh/usr/bin/gh" "$CONTRACT_TOOLS/bin/gh"

if [ "$(cat "$CONTRACT_TOOLS/vercel/.release" 2>/dev/null)" != "$VERCEL_RELEASE" ]; then
  echo "==> Installing the Vercel CLI $VERCEL_RELEASE for the contract tests"
  rm -rf "$CONTRACT_TOOLS/vercel"
  npm install --prefix "$CONTRACT_TOOLS/vercel" --no-audit --no-fund --loglevel=error \
    "vercel@$VERCEL_RELEASE" >/dev/null
  echo "$VERCEL_RELEASE" >"$CONTRACT_TOOLS/vercel/.release"
fi
ln -sf "$CONTRACT_TOOLS/vercel/node_modules/.bin/vercel" "$CONTRACT_TOOLS/bin/vercel"
