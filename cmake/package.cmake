# Two Debian packages from one build (`cpack -G DEB`, see scripts/package): `quorbit`, the
# game, and `quorbit-server`, the room server alone with its systemd units and none of the
# display libraries. dpkg-shlibdeps works out the library dependencies of each.
include(GNUInstallDirs)

# What the packages carry besides the programs: the copyright notice and a Debian changelog
# in each package's documentation directory.
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${QUORBIT_DATA_OUT}/changelog @ONLY)
add_custom_command(OUTPUT ${QUORBIT_DATA_OUT}/changelog.gz
                   COMMAND ${QUORBIT_GZIP} -9nc ${QUORBIT_DATA_OUT}/changelog > ${QUORBIT_DATA_OUT}/changelog.gz
                   DEPENDS ${QUORBIT_DATA_OUT}/changelog VERBATIM)
add_custom_target(debian-changelog ALL DEPENDS ${QUORBIT_DATA_OUT}/changelog.gz)
foreach(pair "game;quorbit" "server;quorbit-server")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${QUORBIT_DATA_OUT}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorbit)
set(CPACK_PACKAGE_VENDOR "Quorbit developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUORBIT_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORBIT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SOURCE quorbit)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORBIT_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME quorbit)
string(CONCAT CPACK_COMPONENT_GAME_DESCRIPTION
    "3D pair-matching puzzle game\n"
    "A heap of small 3D items lies in a walled play area: drag an item onto the\n"
    "two-slot table, then its twin, and the pair is cleared. Offline it is a\n"
    "ladder of 140 timed levels with hints and extra-time boosts; online two\n"
    "players share one heap through a room server and keep an Elo rating.")
# The game draws its text in DejaVu Sans and starts the room server it finds beside itself.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core")
# Store and web links go to the first opener that works: xdg-open, gio, sensible-browser.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "xdg-utils | libglib2.0-bin | sensible-utils")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS "sensible-utils")
set(CPACK_COMPONENT_GAME_DEPENDS server)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME quorbit-server)
# A server, not a game: it lies in /usr/bin, so its section is the network's.
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
string(CONCAT CPACK_COMPONENT_SERVER_DESCRIPTION
    "room server for online Quorbit matches\n"
    "The relay two Quorbit players meet through: matchmaking, rooms, remote\n"
    "calls, room objects and streamed item state over ENet. It needs no display\n"
    "and comes with a systemd unit for running it as a service.")
# The operator's options file is a conffile: an upgrade keeps the operator's changes.
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/quorbit-server/conffiles.in ${QUORBIT_DATA_OUT}/deb/conffiles @ONLY)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/quorbit-server/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/quorbit-server/prerm
    ${CMAKE_SOURCE_DIR}/packaging/debian/quorbit-server/postrm
    ${QUORBIT_DATA_OUT}/deb/conffiles)

include(CPack)

# Everything the packages carry that the build makes: `scripts/package` builds only this.
add_custom_target(package-inputs DEPENDS quorbit quorbit-server man-quorbit man-quorbit-server debian-changelog)

# CI builds both packages from a copy of the tree and checks them (lintian, the desktop entry,
# the AppStream metadata, the manual pages, the installed programs run with the tree gone).
add_test(NAME package_check COMMAND ${CMAKE_SOURCE_DIR}/scripts/package --check)
set_tests_properties(package_check PROPERTIES TIMEOUT 1500 PROCESSORS 2)
