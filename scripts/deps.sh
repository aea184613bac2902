#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Sourced by scripts/run, scripts/test and scripts/package.
#   tavolen_install_deps build|test|package   (test includes package: a test builds the package)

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
  libapache-poi-java default-jre-headless
)
# Making and checking the Debian package: dpkg-shlibdeps and dpkg-buildflags,
# file (cpack's look at the binaries), rsvg-convert for the icons, lintian,
# and the validators of the desktop entry and the AppStream metainfo.
tavolen_packages_package=(
  dpkg-dev file librsvg2-bin lintian desktop-file-utils appstream
)

tavolen_install_deps() {
  local wanted=("${tavolen_packages_build[@]}")
  if [ "${1:-build}" = test ]; then
    wanted+=("${tavolen_packages_test[@]}")
  fi
  if [ "${1:-build}" = test ] || [ "${1:-build}" = package ]; then
    wanted+=("${tavolen_packages_package[@]}")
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
