#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need. Idempotent: installs only what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev libembree-dev libassimp-dev
  zlib1g-dev libssl-dev libeigen3-dev liblz4-dev libzstd-dev
  libminizip-dev zip libzip-dev libcurl4-openssl-dev
  libasound2 libasound2-dev libopenal1 libopenal-dev
  libogg-dev libvorbis-dev libtheora-dev libsndfile1-dev libspeex-dev
  libstb-dev libjpeg62-turbo-dev libturbojpeg0-dev libsquish-dev libopencv-imgproc-dev libmuparser-dev
  libmeshoptimizer-dev libtinyobjloader-dev libassimp-dev
  libsdl1.2-dev libx11-dev libxext-dev libxnvctrl-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl1 libegl-mesa0
  libfreetype-dev fonts-dejavu-core libharfbuzz-dev
  libboost-dev
  xvfb xauth xdotool x11-utils mesa-utils imagemagick
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi
