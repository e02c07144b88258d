#!/usr/bin/env bash
# Usage: scripts/debian-source.sh PACKAGE DEST
# Unpacks Debian's source package PACKAGE (with Debian's patches) into DEST/PACKAGE.
# Each of the machine's own apt sources is reused as a source-package index in
# a private apt state under DEST, so the system's apt configuration is left as
# it is; apt checks the signed indexes and every file's hash. The newest version
# that can be fetched wins: a mirror may list a security update whose files it
# does not serve, and apt would otherwise take even the shared original tarball
# from there.
set -euo pipefail
PACKAGE="$1"
DEST="$(mkdir -p "$2" && cd "$2" && pwd)"
STATE="$DEST/apt"
rm -rf "$STATE" "${DEST:?}/$PACKAGE"
mkdir -p "$STATE"

# One "deb-src [signed-by=...] URI SUITE COMPONENTS" line per enabled source.
{
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no")
          for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++)
            print "deb-src" (signed != "" ? " [signed-by=" signed "]" : "") " " uri[u] " " suite[s] " " components
        types = ""; enabled = ""; signed = ""; components = ""; nu = 0; ns = 0
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ +/, "") }
      key == "Types" { types = $0 }
      key == "Enabled" { enabled = tolower($0) }
      key == "Signed-By" { signed = $0 }
      key == "Components" { components = $0 }
      key == "URIs" { nu = split($0, uri, " ") }
      key == "Suites" { ns = split($0, suite, " ") }
      END { flush() }
    ' "$file"
  done
} >"$STATE/lines"

apt_for() {
  local dir="$STATE/$1"
  apt-get -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::State::Lists="$dir/lists" -o Dir::State::status=/dev/null -o Dir::Cache="$dir/cache" \
    -o APT::Sandbox::User=root "${@:2}"
}
apt_cache_for() {
  local dir="$STATE/$1"
  apt-cache -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o Dir::State::Lists="$dir/lists" -o Dir::State::status=/dev/null -o Dir::Cache="$dir/cache" "${@:2}"
}

index=0
: >"$STATE/candidates"
while IFS= read -r line; do
  index=$((index + 1))
  mkdir -p "$STATE/$index/lists/partial" "$STATE/$index/cache/archives/partial" "$STATE/$index/download"
  echo "$line" >"$STATE/$index/sources.list"
  apt_for "$index" -qq update >/dev/null 2>&1 || continue
  apt_cache_for "$index" showsrc "$PACKAGE" 2>/dev/null | sed -n "s/^Version: \(.*\)/\1 $index/p" >>"$STATE/candidates"
done <"$STATE/lines"

while read -r version index; do
  if (cd "$STATE/$index/download" && apt_for "$index" -qq source --download-only --only-source "$PACKAGE=$version" >/dev/null 2>&1); then
    # apt has checked the files against the signed index; the uploader's own
    # signature on the .dsc needs the Debian keyring, which the machine may lack.
    dpkg-source -x "$STATE/$index/download/${PACKAGE}_${version#*:}.dsc" "$DEST/$PACKAGE" >/dev/null 2>&1
    echo "debian-source: $PACKAGE $version" >&2
    exit 0
  fi
  rm -f "$STATE/$index/download/"*
done < <(sort -rV "$STATE/candidates")
echo "debian-source: no source of $PACKAGE could be fetched" >&2
exit 1
