# Installing the program and packing it as a Debian package (cpack -G DEB,
# run by scripts/package): the two commands in bin/, the shipped settings file
# and template in share/tavolen/ (where an installed program finds them, see
# src/settings/file_locations.h), a desktop entry, the icon as SVG and PNG,
# AppStream metainfo, man pages, and the package's copyright and changelog.
# The PNG icons are drawn from the SVG with rsvg-convert (librsvg2-bin) when
# installing; the package's dependencies come from dpkg-shlibdeps.

include(GNUInstallDirs)
# Installing and packing take what is built and build nothing themselves
# (scripts/package builds first; the package test packs a finished build).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavolen)

set(TAVOLEN_PACKAGE_MAINTAINER "The Tavolen developers <tavolen-developers@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(packaging_dir ${CMAKE_SOURCE_DIR}/packaging)
set(generated_dir ${CMAKE_BINARY_DIR}/packaging)
set(data_dir ${CMAKE_INSTALL_DATADIR}/tavolen)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

foreach(target tavolen tavolen-batch)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/templates/list.dat ${CMAKE_SOURCE_DIR}/templates/Ostrel.ini
        DESTINATION ${data_dir})
# The Office Open XML template, where the source tree has one.
install(FILES ${CMAKE_SOURCE_DIR}/templates/list.xlsx DESTINATION ${data_dir} OPTIONAL)

# Texts that carry the version or the maintainer.
foreach(f tavolen.1 tavolen-batch.1 tavolen.metainfo.xml changelog)
  configure_file(${packaging_dir}/${f} ${generated_dir}/${f} @ONLY)
endforeach()

if(TARGET tavolen)
  install(FILES ${packaging_dir}/tavolen.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${generated_dir}/tavolen.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          RENAME org.tavolen.Tavolen.metainfo.xml)
  install(FILES ${packaging_dir}/tavolen.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${packaging_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Files made while installing, into the staging folder (DESTDIR) that cpack
# uses: the icon's PNG sizes and the man pages and changelog compressed as
# Debian wants them (gzip -9n: no name, no time stamp).
find_program(TAVOLEN_RSVG_CONVERT rsvg-convert)
find_program(TAVOLEN_GZIP gzip REQUIRED)
set(TAVOLEN_ICON_SIZES 16 24 32 48 64 128 256)
set(man_pages tavolen-batch.1)
if(TARGET tavolen)
  list(APPEND man_pages tavolen.1)
endif()
install(CODE "
  cmake_policy(VERSION 3.25)
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  function(gzip_into source target)
    get_filename_component(folder \"\${target}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${folder}\")
    execute_process(COMMAND \"${TAVOLEN_GZIP}\" -9nc \"\${source}\" OUTPUT_FILE \"\${target}\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"gzip \${source} failed\")
    endif()
  endfunction()
  foreach(page ${man_pages})
    gzip_into(\"${generated_dir}/\${page}\" \"\${root}/${CMAKE_INSTALL_MANDIR}/man1/\${page}.gz\")
  endforeach()
  gzip_into(\"${generated_dir}/changelog\" \"\${root}/${CMAKE_INSTALL_DOCDIR}/changelog.gz\")
")
if(TARGET tavolen)
  install(CODE "
    cmake_policy(VERSION 3.25)
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    if(NOT EXISTS \"${TAVOLEN_RSVG_CONVERT}\")
      message(FATAL_ERROR \"rsvg-convert (Debian package librsvg2-bin) is needed to draw the icons\")
    endif()
    foreach(size ${TAVOLEN_ICON_SIZES})
      set(folder \"\${root}/${CMAKE_INSTALL_DATADIR}/icons/hicolor/\${size}x\${size}/apps\")
      file(MAKE_DIRECTORY \"\${folder}\")
      execute_process(COMMAND \"${TAVOLEN_RSVG_CONVERT}\" -w \${size} -h \${size}
                              \"${packaging_dir}/tavolen.svg\" -o \"\${folder}/tavolen.png\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"rsvg-convert could not draw the \${size} pixel icon\")
      endif()
    endforeach()
  ")
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavolen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TAVOLEN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "The Tavolen developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAVOLEN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Japanese fonts for the windows, and the desktop's file opener for "Excelで確認".
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont-gothic, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc | gnumeric")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photograph ledgers as printable spreadsheet workbooks")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tavolen lays a chosen list of JPEG photographs, such as those of a
construction site, out in an Excel 97-2003 workbook that prints as a
photograph ledger: every photograph at a fixed size beside a ruled comment
column, grouped into numbered pages, with the workbook's title, subject and
comment filled in. The interface is in Japanese.

The package holds the desktop program tavolen and the command tavolen-batch,
which makes a ledger without windows.")
include(CPack)
