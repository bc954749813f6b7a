# Install rules (cmake --install build --prefix P): the program and the
# archive tool in P/bin, the show's data in P/share/kelvra, where the program
# looks for it relative to itself, and what a desktop expects: the desktop
# entry, the icon in the theme's sizes, the manual pages and the AppStream
# metadata.
include_guard(GLOBAL)
if(KELVRA_CORE_ONLY OR NOT TARGET kelvra OR NOT TARGET kelvra_show_data)
  return()
endif()
include(GNUInstallDirs)

set(KELVRA_APP_ID org.kelvra.Kelvra)

install(TARGETS kelvra kelvra-archive RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/data/Kelvra.dat ${CMAKE_BINARY_DIR}/data/Kelvra.xm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvra)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KELVRA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KELVRA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# kelvra-data draws the icon into build/icons/hicolor/NxN/apps.
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        FILES_MATCHING PATTERN "*.png")

# Manual pages are installed compressed, as Debian keeps them; -n leaves the
# name and time out so that the same page gives the same bytes.
find_program(KELVRA_GZIP gzip REQUIRED)
set(_man_pages)
foreach(_page kelvra.6 kelvra-archive.1)
  set(_source ${PROJECT_SOURCE_DIR}/docs/man/${_page})
  set(_packed ${CMAKE_BINARY_DIR}/man/${_page}.gz)
  add_custom_command(OUTPUT ${_packed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${KELVRA_GZIP} -9n -c ${_source} > ${_packed}
                     DEPENDS ${_source}
                     COMMENT "Compressing the manual page ${_page}")
  string(REGEX MATCH "[0-9]$" _section ${_page})
  install(FILES ${_packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section})
  list(APPEND _man_pages ${_packed})
endforeach()
add_custom_target(kelvra_man_pages ALL DEPENDS ${_man_pages})

# What Debian expects of every package in share/doc/kelvra: the copyright
# file and the changelog, compressed like the manual pages.
set(_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
                   COMMAND ${KELVRA_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${_changelog}
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
                   COMMENT "Compressing the changelog")
add_custom_target(kelvra_changelog ALL DEPENDS ${_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvra)
