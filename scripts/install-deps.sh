#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the sample run need.
# Does nothing when all of them are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libzip-dev zlib1g-dev uuid-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libmsgpack-cxx-dev
  python3 python3-msgpack zip unzip tmux libarchive-tools curl openssl
  clang clang-format libclang-rt-14-dev nginx time libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
