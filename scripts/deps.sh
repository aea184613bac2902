#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Sourced by scripts/run and scripts/test.
#   tavolen_install_deps build|test

tavolen_packages_build=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libturbojpeg0-dev libjpeg62-turbo-dev libgsf-1-dev libgtest-dev libgmock-dev nettle-dev libzip-dev libpugixml-dev
  libexif-dev libx11-dev fonts-ipafont-gothic fonts-noto-cjk xdg-utils
)
tavolen_packages_test=(
  libreoffice-calc-nogui gnumeric python3-xlrd python3-olefile python3-openpyxl
  xvfb xauth openbox xdotool imagemagick libjpeg-turbo-progs libspreadsheet-writeexcel-perl unzip python3-xlsxwriter time bc
  clang libclang-rt-14-dev
  poppler-utils
)

tavolen_install_deps() {
  local wanted=("${tavolen_packages_build[@]}")
  if [ "${1:-build}" = test ]; then
    wanted+=("${tavolen_packages_test[@]}")
  fi
  local missing=()
  local p
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y ${missing[*]}"
    return 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

tavolen_build() {
  local dir=${1:-build}
  shift || true
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}
