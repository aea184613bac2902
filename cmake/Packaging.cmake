# Installing the program (cmake --install, which the Debian package's
# debian/rules runs through debhelper): the two commands in bin/, the shipped
# settings file and templates in share/tavolen/, the same settings file and
# template as the site's defaults in etc/tavolen/ (/etc/tavolen/ for the
# prefix /usr; conffiles of the package), where an installed program finds
# them (src/settings/file_locations.h), a desktop entry, the icon as SVG and
# PNG, AppStream metainfo and the man pages. The PNG icons are drawn from the
# SVG with rsvg-convert (librsvg2-bin) while installing. Compressing the man
# pages, the copyright and the changelog are debhelper's part.

include(GNUInstallDirs)
# Installing takes what is built and builds nothing itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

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

set(shipped ${CMAKE_SOURCE_DIR}/templates/list.dat ${CMAKE_SOURCE_DIR}/templates/Ostrel.ini)
install(FILES ${shipped} DESTINATION ${data_dir})
install(FILES ${shipped} DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/tavolen)
# The Office Open XML template, where the source tree has one.
install(FILES ${CMAKE_SOURCE_DIR}/templates/list.xlsx DESTINATION ${data_dir} OPTIONAL)

# Texts that carry the version and its date (cmake/Version.cmake).
set(man_pages tavolen-batch.1)
if(TARGET tavolen)
  list(APPEND man_pages tavolen.1)
endif()
foreach(f ${man_pages} tavolen.metainfo.xml)
  configure_file(${packaging_dir}/${f} ${generated_dir}/${f} @ONLY)
endforeach()
foreach(page ${man_pages})
  install(FILES ${generated_dir}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

if(TARGET tavolen)
  install(FILES ${packaging_dir}/tavolen.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${generated_dir}/tavolen.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          RENAME org.tavolen.Tavolen.metainfo.xml)
  install(FILES ${packaging_dir}/tavolen.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  find_program(TAVOLEN_RSVG_CONVERT rsvg-convert)
  set(TAVOLEN_ICON_SIZES 16 24 32 48 64 128 256)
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
