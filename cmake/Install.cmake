# Installing the game for a desktop: `cmake --install <build> --prefix <dir>` and `cpack -G DEB`.
#
# Installed layout (paths below the prefix):
#   bin/vividura                      launcher: prepares the player's directory, then starts the game
#   libexec/vividura/vividura         the game itself, started only by the launcher
#   share/vividura/data/              generated pictures, fonts, sounds, songs, help pages (read-only)
#   share/vividura/config.ini         default settings, copied for each player on the first run
#   share/applications, share/icons/hicolor, share/metainfo, share/man/man6
#   bin/vividura-server               the reference high-score service, when it is built
#   share/doc/vividura/examples/      a systemd unit for the service (not enabled)
#
# The launcher and the unit name absolute paths, so they are written at install time with the
# prefix then in force (a prefix given to `cmake --install --prefix` differs from the configured one).

include(GNUInstallDirs)

set(VIVIDURA_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(VIVIDURA_LIBEXEC_SUBDIR ${CMAKE_INSTALL_LIBEXECDIR}/vividura)
set(VIVIDURA_SHARE_SUBDIR ${CMAKE_INSTALL_DATADIR}/vividura)
set(VIVIDURA_DOC_SUBDIR ${CMAKE_INSTALL_DATADIR}/doc/vividura)
set(VIVIDURA_APP_ID io.example.Vividura)

install(TARGETS vividura RUNTIME DESTINATION ${VIVIDURA_LIBEXEC_SUBDIR})

# The data as the generator laid it out, less the score table, which belongs to each player.
install(DIRECTORY ${VIVIDURA_GAME_DIR}/data/ DESTINATION ${VIVIDURA_SHARE_SUBDIR}/data
        PATTERN ".*" EXCLUDE
        PATTERN "hsc" EXCLUDE
        PATTERN "hsc.new" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/content/config.ini DESTINATION ${VIVIDURA_SHARE_SUBDIR})

install(FILES ${VIVIDURA_PACKAGING_DIR}/vividura.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VIVIDURA_PACKAGING_DIR}/${VIVIDURA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants manual pages compressed, reproducibly (-n: no name or time stamp in the file).
set(_vividura_man ${CMAKE_BINARY_DIR}/packaging/vividura.6.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(OUTPUT ${_vividura_man}
                   COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${VIVIDURA_PACKAGING_DIR}/vividura.6 ${_vividura_man}
                   DEPENDS ${VIVIDURA_PACKAGING_DIR}/vividura.6 VERBATIM)
add_custom_target(vividura_manual ALL DEPENDS ${_vividura_man})
install(FILES ${_vividura_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

if(TARGET vividura-server)
  install(TARGETS vividura-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(_vividura_with_server TRUE)
else()
  set(_vividura_with_server FALSE)
endif()

# Written at install time: the launcher, the service unit, and the generator's icons (placed by
# their real size).
install(CODE "
set(VIVIDURA_PACKAGING_DIR \"${VIVIDURA_PACKAGING_DIR}\")
set(VIVIDURA_STAGE_DIR \"${CMAKE_BINARY_DIR}/packaging/stage\")
set(VIVIDURA_GAME_DIR \"${VIVIDURA_GAME_DIR}\")
set(VIVIDURA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(VIVIDURA_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(VIVIDURA_LIBEXEC_SUBDIR \"${VIVIDURA_LIBEXEC_SUBDIR}\")
set(VIVIDURA_SHARE_SUBDIR \"${VIVIDURA_SHARE_SUBDIR}\")
set(VIVIDURA_DOC_SUBDIR \"${VIVIDURA_DOC_SUBDIR}\")
set(VIVIDURA_WITH_SERVER ${_vividura_with_server})
include(\"${VIVIDURA_PACKAGING_DIR}/InstallGenerated.cmake\")
")

# Debian package: `cpack -G DEB` in the build directory, after a build. Packaging and installing
# take what the build made and never build themselves: a test may package while others run.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vividura)
set(CPACK_PACKAGE_VENDOR "The Vividura developers")
set(CPACK_PACKAGE_CONTACT "The Vividura developers <vividura@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mouse-driven puzzle game of floating pieces")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Sweep the pointer over a board of floating pieces and they sink into an animated pool\n"
       "beneath it. Long chains of touches score more; get the required share of the board under\n"
       "water before the time runs out. Scores go to a local table and, if allowed, to an online\n"
       "table. The package also holds the reference online high-score service (vividura-server).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Install with DESTDIR so that CMAKE_INSTALL_PREFIX is /usr while the package is staged: the
# launcher then names /usr paths, not the staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vividura.example.org/")
find_program(VIVIDURA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VIVIDURA_DPKG_SHLIBDEPS)
  # The exact runtime libraries the executables link (liballegro4.4, libcurl4, libvorbisfile3, ...).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "liballegro4.4, libcurl4, libvorbisfile3, libvorbis0a, libogg0, libstdc++6, libgcc-s1, libc6")
endif()
include(CPack)
