#!/usr/bin/env bash
# Cross-builds QuillmarshUpdater.exe and the Windows test programs with
# MinGW-w64. Usage: scripts/build-windows.sh [BUILD_DIR] [cmake options...]
#
# Installs the cross toolchain, Wine and libzip's Debian source package when
# they are missing (needs root then), builds libzip and GoogleTest for Windows
# once into BUILD_DIR/deps, then builds the project into BUILD_DIR and checks
# that every executable imports Windows system DLLs only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-windows"}
shift || true
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps="$build/deps"
prefix="$deps/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
libzip_version=1.7.3

packages=(
  cmake ninja-build dpkg-dev
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
  googletest nlohmann-json3-dev libmsgpack-cxx-dev
)

as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "needs root: $*" >&2
    exit 1
  fi
  "$@"
}

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# apt-get source needs a deb-src entry; the one added names the very archive
# and suites the machine already installs its packages from.
ensure_deb_src() {
  if apt-get source --print-uris libzip >/dev/null 2>&1; then return; fi
  local added=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    case "$f" in */quill-deb-src.sources) continue ;; esac
    grep -q '^URIs:.*debian' "$f" || continue
    as_root sh -c "sed -n 's/^Types: deb\$/Types: deb-src/; p' '$f' > /etc/apt/sources.list.d/quill-deb-src.sources"
    added=1
    break
  done
  if [ "$added" -eq 0 ] && [ -f /etc/apt/sources.list ]; then
    as_root sh -c "sed -n 's/^deb \\(.*debian.*\\)/deb-src \\1/p' /etc/apt/sources.list > /etc/apt/sources.list.d/quill-deb-src.list"
  fi
  as_root apt-get update -qq
}

build_libzip() {
  [ -f "$deps/libzip.done" ] && return
  ensure_deb_src
  rm -rf "$deps/src/libzip" "$deps/libzip-build"
  mkdir -p "$deps/src/libzip"
  (cd "$deps/src/libzip" && apt-get source -qq libzip)
  local source="$deps/src/libzip/libzip-$libzip_version"
  if [ ! -f "$source/CMakeLists.txt" ]; then
    echo "apt-get source libzip did not give libzip $libzip_version" >&2
    exit 1
  fi
  cmake -S "$source" -B "$deps/libzip-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a >/dev/null
  cmake --build "$deps/libzip-build" --parallel 3
  cmake --install "$deps/libzip-build" >/dev/null
  touch "$deps/libzip.done"
}

build_googletest() {
  [ -f "$deps/googletest.done" ] && return
  rm -rf "$deps/googletest-build"
  cmake -S /usr/src/googletest -B "$deps/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$deps/googletest-build" --parallel 3
  cmake --install "$deps/googletest-build" >/dev/null
  touch "$deps/googletest.done"
}

# Header-only libraries serve both builds; only their own folders are put
# into the prefix, so the cross compiler never sees the build machine's
# /usr/include.
stage_headers() {
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  rm -rf "$prefix/include/nlohmann" "$prefix/include/msgpack" "$prefix/share/cmake/nlohmann_json"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  cp -r /usr/include/msgpack /usr/include/msgpack.hpp "$prefix/include/"
}

# Every executable may import only DLLs that ship with Windows itself.
check_imports() {
  local system_dlls='^(kernel32|user32|advapi32|bcrypt|winhttp|ws2_32|ole32|oleaut32|shell32|shlwapi|crypt32|secur32|rpcrt4|msvcrt|ucrtbase|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
  local bad=0 count=0
  while IFS= read -r -d '' exe; do
    count=$((count + 1))
    while read -r dll; do
      if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls"; then
        echo "$exe imports $dll, which is not a Windows system DLL" >&2
        bad=1
      fi
    done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  done < <(find "$build" \( -path "$deps" -o -path "$build/wine-prefix" -o -name CMakeFiles \) -prune -o -name '*.exe' -type f -print0)
  [ "$bad" -eq 0 ] || exit 1
  echo "imports checked: $count executables use Windows system DLLs only"
}

install_packages
build_libzip
build_googletest
stage_headers
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DQUILL_WINDOWS_PREFIX="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
  -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
  -DQUILL_WERROR=ON -DQUILL_BENCH=OFF "$@"
cmake --build "$build" --parallel 3
check_imports
