#!/usr/bin/env bash
# Makes the pictures of the app in docs/images, which the README and the AppStream metainfo
# show: the real window in the real-CLI end-to-end world (the real gh, Vercel CLI and git
# against the simulated GitHub and Vercel, the fake Velarto server), driven to the setup panel
# with something missing, a creation in progress, the main view with a few apps and a failed
# publication with its remedy (tests/e2e/screenshots/). ./test does not run it: run it after a
# change to what those screens show, and commit the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/contract-tools.sh
source scripts/packages.sh
ensure_packages optipng

echo "==> Taking the pictures (a few minutes: three apps are created and published)"
npx vitest run --config vitest.screenshots.config.ts
# Lossless: the pictures stay exactly what the window showed, the files get smaller.
optipng -quiet -o2 docs/images/*.png
ls -l docs/images/*.png
