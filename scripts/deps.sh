#!/usr/bin/env bash
# Installs the Debian packages that a step needs, and only those. Sourced by
# the scripts; each names its steps:
#   tavolen_install_deps STEP...
#     build        compiling the program (scripts/run, and every step below that builds)
#     run          running it: fonts of the windows, handing a workbook to the desktop
#     test         the test suites: GoogleTest, the independent readers, the tools the tests call,
#                  and what the package's tests need (they pack a finished build)
#     fuzz         the libFuzzer targets (scripts/fuzz)
#     bench        the benchmarks (bench/)
#     screenshots  pictures of the windows under a virtual X display
#     package      making and checking the Debian package (scripts/package)
#     fixtures     remaking the template and test fixtures (scripts/make-template, tests/data/*/make*)
# A package the project needs goes into the list of the step that uses it;
# what building needs is the Build-Depends of debian/control, read from there
# (tests/package checks that dpkg-checkbuilddeps agrees).
# apt-get waits for the dpkg lock (other installations may be running).

# The package names of debian/control's Build-Depends, one a line, without
# versions and architectures; debhelper-compat is debhelper.
tavolen_build_depends() {
  awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
       on && /^[ \t]/ { print; next }
       { on = 0 }' "$(dirname "${BASH_SOURCE[0]}")/../debian/control" |
    tr ',' '\n' | sed 's/[[(<|].*//; s/:any//; s/^[[:space:]]*//; s/[[:space:]]*$//; s/^debhelper-compat$/debhelper/' |
    grep -v '^$'
}

# g++ and make are build-essential, which Build-Depends leaves out.
mapfile -t tavolen_packages_build < <(printf '%s\n' g++ make; tavolen_build_depends)
tavolen_packages_run=(
  fonts-ipafont-gothic fonts-noto-cjk xdg-utils
)
tavolen_packages_test=(
  libgtest-dev libgmock-dev libxml2-dev
  libreoffice-calc-nogui gnumeric python3-xlrd python3-olefile python3-openpyxl python3-xlsxwriter poppler-utils
  python3-pypdf
  imagemagick libjpeg-turbo-progs unzip time
  libimage-exiftool-perl python3-pil  # photographs of every EXIF orientation, turned by PIL (tests/e2e_pictures)
  fonts-ipafont-gothic fonts-noto-cjk
  libapache-poi-java default-jre-headless
  xvfb xauth openbox xdotool wmctrl pcmanfm  # the desktop smoke test (tests/ui/desktop)
)
tavolen_packages_fuzz=(
  clang libclang-rt-14-dev
)
tavolen_packages_bench=(
  imagemagick libjpeg-turbo-progs python3-xlsxwriter time bc libimage-exiftool-perl
)
tavolen_packages_screenshots=(
  xvfb xauth openbox xdotool wmctrl pcmanfm imagemagick
  libgtest-dev libgmock-dev libxml2-dev  # the programs that draw the windows are built with the test tree
)
tavolen_packages_fixtures=(
  libreoffice-calc-nogui libspreadsheet-writeexcel-perl python3-xlsxwriter
)
# Making and checking the Debian package: dpkg-buildpackage, lintian, the
# validators of the desktop entry and the AppStream metainfo, and diffoscope
# to show where two builds that should be the same differ.
tavolen_packages_package=(
  dpkg-dev lintian desktop-file-utils appstream diffoscope-minimal
)

tavolen_install_deps() {
  local wanted=() step
  for step in "${@:-build}"; do
    case $step in
      build) wanted+=("${tavolen_packages_build[@]}") ;;
      run) wanted+=("${tavolen_packages_build[@]}" "${tavolen_packages_run[@]}") ;;
      test) wanted+=("${tavolen_packages_build[@]}" "${tavolen_packages_test[@]}" "${tavolen_packages_package[@]}") ;;
      package) wanted+=("${tavolen_packages_build[@]}" "${tavolen_packages_package[@]}") ;;
      fuzz) wanted+=("${tavolen_packages_build[@]}" "${tavolen_packages_fuzz[@]}") ;;
      bench) wanted+=("${tavolen_packages_build[@]}" "${tavolen_packages_bench[@]}") ;;
      screenshots) wanted+=("${tavolen_packages_build[@]}" "${tavolen_packages_run[@]}" "${tavolen_packages_screenshots[@]}") ;;
      fixtures) wanted+=("${tavolen_packages_fixtures[@]}") ;;
      *) echo "tavolen_install_deps: unknown step $step" >&2; return 2 ;;
    esac
  done
  local missing=() p
  for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get -o DPkg::Lock::Timeout=900 install -y ${missing[*]}"
    return 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}"
}

tavolen_build() {
  local dir=${1:-build}
  shift || true
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}
