# The program's version, for --version, the man pages, the AppStream metainfo
# and the Debian package. Included by CMakeLists.txt before project(); run as
#   cmake -P cmake/Version.cmake
# it prints the version, its date and, in a git checkout, the commit's time in
# seconds since 1970 (debian/rules reads them).
#
# TAVOLEN_RELEASE is the number of the last release. A build from a git
# checkout is named after its commit: RELEASE+gitYYYYMMDD.HHMMSS.HASH, the
# commit's date and time in UTC and its short hash
# ("0.1+git20270101.093015.b1f3267"), which Debian orders by the commit's time
# (two commits of one day too), after RELEASE and before the next release; the commit tagged
# vRELEASE is RELEASE itself. Without git (an unpacked source package) the
# version is the newest entry of debian/changelog, which scripts/package
# writes for the commit it packs. TAVOLEN_VERSION_DATE is the commit's date
# (YYYY-MM-DD), else the day of SOURCE_DATE_EPOCH, else today.
#
# A release: set TAVOLEN_RELEASE, add its entry to debian/changelog
# (distribution unstable, the release's date), commit, and tag the commit
# vRELEASE (git tag -a v0.2).

set(TAVOLEN_RELEASE 0.1)

set(_tavolen_root ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(_tavolen_root ${_tavolen_root} REALPATH)
set(TAVOLEN_VERSION "")
set(TAVOLEN_VERSION_DATE "")
set(TAVOLEN_VERSION_EPOCH "")

find_program(TAVOLEN_GIT git)
if(TAVOLEN_GIT)
  # Only a checkout of this tree, not a repository that happens to hold it.
  execute_process(COMMAND ${TAVOLEN_GIT} -C ${_tavolen_root} rev-parse --show-toplevel
                  OUTPUT_VARIABLE _top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _failed)
  if(NOT _failed)
    get_filename_component(_top "${_top}" REALPATH)
  endif()
  if(NOT _failed AND _top STREQUAL _tavolen_root)
    set(_had_tz OFF)
    if(DEFINED ENV{TZ})
      set(_had_tz ON)
    endif()
    set(_tz "$ENV{TZ}")
    set(ENV{TZ} UTC)
    execute_process(COMMAND ${TAVOLEN_GIT} -C ${_tavolen_root} log -1 --format=%cd --date=format-local:%Y%m%d.%H%M%S
                    OUTPUT_VARIABLE _day OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${TAVOLEN_GIT} -C ${_tavolen_root} log -1 --format=%cd --date=format-local:%Y-%m-%d
                    OUTPUT_VARIABLE TAVOLEN_VERSION_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_had_tz)
      set(ENV{TZ} "${_tz}")
    else()
      unset(ENV{TZ})
    endif()
    execute_process(COMMAND ${TAVOLEN_GIT} -C ${_tavolen_root} log -1 --format=%ct
                    OUTPUT_VARIABLE TAVOLEN_VERSION_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${TAVOLEN_GIT} -C ${_tavolen_root} rev-parse --short=7 HEAD
                    OUTPUT_VARIABLE _hash OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${TAVOLEN_GIT} -C ${_tavolen_root} tag --points-at HEAD --list v${TAVOLEN_RELEASE}
                    OUTPUT_VARIABLE _tag OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_tag STREQUAL "v${TAVOLEN_RELEASE}")
      set(TAVOLEN_VERSION ${TAVOLEN_RELEASE})
    else()
      set(TAVOLEN_VERSION "${TAVOLEN_RELEASE}+git${_day}.${_hash}")
    endif()
    # A new commit names a new version: configure again after each.
    execute_process(COMMAND ${TAVOLEN_GIT} -C ${_tavolen_root} rev-parse --absolute-git-dir
                    OUTPUT_VARIABLE _git_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT CMAKE_SCRIPT_MODE_FILE AND EXISTS ${_git_dir}/logs/HEAD)
      set_property(DIRECTORY ${_tavolen_root} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_git_dir}/logs/HEAD)
    endif()
  endif()
endif()

if(NOT TAVOLEN_VERSION AND EXISTS ${_tavolen_root}/debian/changelog)
  file(STRINGS ${_tavolen_root}/debian/changelog _first LIMIT_COUNT 1)
  if(_first MATCHES "^tavolen \\(([^)]+)\\)")
    set(TAVOLEN_VERSION ${CMAKE_MATCH_1})
  endif()
endif()
if(NOT TAVOLEN_VERSION)
  set(TAVOLEN_VERSION ${TAVOLEN_RELEASE})
endif()

if(NOT TAVOLEN_VERSION_DATE)
  string(TIMESTAMP TAVOLEN_VERSION_DATE "%Y-%m-%d" UTC)  # the day of SOURCE_DATE_EPOCH when it is set
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${TAVOLEN_VERSION} ${TAVOLEN_VERSION_DATE} ${TAVOLEN_VERSION_EPOCH}")
endif()
