#!/usr/bin/env bash
# Checks a packaged THIRD-PARTY-NOTICES against what the build bundled: every npm package the
# page build recorded (dist/.vite/third-party.json) and every runtime dependency of package.json,
# at the version installed, and every library named on the command line has an entry, and every
# entry carries licence text. Usage: check-notices.sh NOTICES [LIBRARY...]
set -euo pipefail
cd "$(dirname "$0")/../.."
NOTICES="$1"
shift

# Entry headings ("name version"), each with the number of licence text lines under it.
entries=$(awk '
  /^=+$/ && length($0) == 80 { if (name != "") print lines "\t" name; getline name; lines = 0; inside = 0; next }
  /^-+$/ && length($0) == 80 { inside = 1; next }
  inside && NF > 0 { lines++ }
  END { if (name != "") print lines "\t" name }
' "$NOTICES")

# The page build's record, and package.json's runtime dependencies as installed.
mapfile -t packages < <(node -e '
  const fs = require("node:fs");
  const record = JSON.parse(fs.readFileSync("dist/.vite/third-party.json", "utf8"));
  const seen = new Set(record.packages.map((p) => `${p.name} ${p.version}`));
  const own = JSON.parse(fs.readFileSync("package.json", "utf8"));
  for (const name of Object.keys(own.dependencies ?? {})) {
    const installed = JSON.parse(fs.readFileSync(`node_modules/${name}/package.json`, "utf8"));
    seen.add(`${name} ${installed.version}`);
  }
  for (const entry of [...seen].sort()) console.log(entry);
')

failures=0
fail() {
  echo "FALHOU: $*" >&2
  failures=$((failures + 1))
}
headings=$(cut -f2 <<<"$entries")
[ "${#packages[@]}" -gt 0 ] || fail "o registro da página não lista nenhum pacote npm"
for package in "${packages[@]}"; do
  grep -qxF "$package" <<<"$headings" || fail "THIRD-PARTY-NOTICES não tem o pacote da página $package"
done
for library in "$@"; do
  found=0
  while IFS= read -r heading; do
    [[ "$heading" == "$library "* ]] && found=1
  done <<<"$headings"
  [ "$found" -eq 1 ] || fail "THIRD-PARTY-NOTICES não tem a biblioteca $library"
done
while IFS=$'\t' read -r lines name; do
  [ "$lines" -ge 3 ] || fail "THIRD-PARTY-NOTICES: $name sem o texto da licença"
done <<<"$entries"

[ "$failures" -eq 0 ] || exit 1
