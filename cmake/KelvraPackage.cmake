# The Debian package (cpack -G DEB in the build directory, or
# scripts/package.sh): kelvra_<version>_<arch>.deb with the install rules'
# files under /usr. Its library dependencies are read from the binaries by
# dpkg-shlibdeps.
include_guard(GLOBAL)
if(KELVRA_CORE_ONLY OR NOT TARGET kelvra)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show")
# No person's name: the project's developers, at an address under the TLD
# reserved for names that never resolve. Whoever ships the package puts their
# own address here and in packaging/debian/changelog.
set(CPACK_PACKAGE_CONTACT "Kelvra developers <kelvra@kelvra.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A show to watch: Debian's section for amusements (see the override).
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not libraries, so dpkg-shlibdeps cannot see them: the start menu's font,
# and the encoder that a capture to a video file runs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The summary above is the description's first line; CPack indents the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
A tracker song plays and, in step with its order position and row,
every frame is drawn in software by a small fixed-point 3D engine: a
title, a flight over a child's play table of toys, and an end picture.

kelvra-archive takes the show's resource archive apart and packs a
folder of your own pictures and models into a new one.]])

# Only in the package: lintian's overrides, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/kelvra.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kelvra COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

include(CPack)
