#!/usr/bin/env bash
# Performs one whole update of a sample installation: builds the updater,
# lays out an installation and a newer package, serves manifest and package
# from a local HTTP server on 127.0.0.1, and runs the real updater against it.
# Usage: scripts/run-sample.sh [SAMPLE_DIR]   (default: ./sample)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sample=$(mkdir -p "${1:-$root/sample}" && cd "${1:-$root/sample}" && pwd)
build="$root/build-release"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILL_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target QuillmarshUpdater

install="$sample/install"
site="$sample/site"
package="$sample/package"
rm -rf "$site" "$package"
mkdir -p "$install" "$site/manifests" "$site/packages" "$package"

# The installed game, version 1.0.0: a script stands in for the game binary.
game_script() {
  cat <<GAME
#!/bin/sh
echo "Quillmarsh $1 started in \$(pwd)" > "\$(pwd)/game-started.txt"
echo "Quillmarsh $1 started in \$(pwd)"
GAME
}
if [ ! -e "$install/Quillmarsh" ]; then
  game_script 1.0.0 > "$install/Quillmarsh"
  chmod 755 "$install/Quillmarsh"
  echo "engine 1.0.0" > "$install/Engine.dll"
  mkdir -p "$install/Data"
  echo "level one, old" > "$install/Data/level1.txt"
  echo "settings the player made" > "$install/settings.ini"
fi
cp "$build/QuillmarshUpdater" "$install/QuillmarshUpdater"

# The package of version 1.1.0, zipped by the zip tool.
game_script 1.1.0 > "$package/Quillmarsh"
chmod 755 "$package/Quillmarsh"
echo "engine 1.1.0" > "$package/Engine.dll"
mkdir -p "$package/Data" "$package/Skins/Brindlecove"
echo "level one, new" > "$package/Data/level1.txt"
echo "level two" > "$package/Data/level2.txt"
echo "skin 1.1.0" > "$package/Skins/Brindlecove/skin.txt"
echo "updater 1.1.0" > "$package/QuillmarshUpdater.exe"
(cd "$package" && zip -qr "$site/packages/quillmarsh-1.1.0.zip" .)
digest=$(sha256sum "$site/packages/quillmarsh-1.1.0.zip" | cut -d' ' -f1)

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$site/manifests/stable.json" <<JSON
{
  "version": "1.1.0",
  "downloadUrl": "http://127.0.0.1:$port/packages/quillmarsh-1.1.0.zip",
  "sha256Hash": "$digest",
  "releaseNotes": "A second level and a new skin.",
  "minimumVersion": "1.0.0"
}
JSON

python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >"$sample/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),1)" 2>/dev/null && break
  sleep 0.1
done

set +e
"$install/QuillmarshUpdater" --manifest-url "http://127.0.0.1:$port/manifests/stable.json" \
  --install-dir "$install"
code=$?
set -e
sleep 0.5  # the game runs on its own; give it a moment to say hello

echo
echo "Updater exit code: $code"
echo "Installation: $install"
echo "Log files:    $install/Logs"
echo "Run it again: bash $root/scripts/run-sample.sh $sample"
exit $code
