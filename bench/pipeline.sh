#!/usr/bin/env bash
# The same update as the updater's, done by standard tools: the peer the
# whole update is timed against.
# Usage: pipeline.sh MANIFEST_URL PACKAGE_URL SHA256 INSTALL_DIR [STEP_TIMES_FILE]
set -euo pipefail
manifest_url=$1 url=$2 hash=$3 install=$4 times=${5:-/dev/null}

# Step times in microseconds, without a process of their own.
last=${EPOCHREALTIME/./}
step() {
  local now=${EPOCHREALTIME/./}
  echo "$1 $((now - last))" >>"$times"
  last=$now
}

cache="$install/.update-cache"
mkdir -p "$cache"
curl -fsS -o "$cache/manifest.json" "$manifest_url"
zip="$cache/package.zip"
curl -fsS -o "$zip" "$url"
step download
echo "$hash  $zip" | sha256sum -c --quiet -
step sha256
backup="$install/.backup"
rm -rf "$backup"
mkdir -p "$backup"
find "$install" -maxdepth 1 -type f \( -iname '*.exe' -o -iname '*.dll' \) \
  ! -iname '*QuillmarshUpdater.exe' -exec cp -t "$backup" {} +
step backup
extract="$cache/extract"
unzip -o -q "$zip" -d "$extract"
step extract
cp -a "$extract/." "$install/"
step copy
rm -rf "$extract" "$zip" "$backup"
step cleanup
