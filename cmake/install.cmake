# What `cmake --install` puts where: both programs side by side (the game starts the room
# server found beside its own executable), the menu entry, the icons, the AppStream metadata,
# the manual pages and the server's systemd units. Two components, so the packages can split
# the game from the server: `game` and `server`.
include(GNUInstallDirs)

set(QUORBIT_APP_ID com.quorbit.pairs3d)
set(QUORBIT_HOMEPAGE "https://quorbit.com/" CACHE STRING "Project home page named by the packages and the AppStream metadata")
set(QUORBIT_SCREENSHOT_URL "https://quorbit.com/docs" CACHE STRING
    "Where the screenshots of docs/ are published; the AppStream metadata links them from there")
set(QUORBIT_MAINTAINER "Quorbit developers <developers@quorbit.com>" CACHE STRING
    "Maintainer named by the packages and their changelog")

set(QUORBIT_DATA_OUT ${CMAKE_BINARY_DIR}/install-data)
file(MAKE_DIRECTORY ${QUORBIT_DATA_OUT})
configure_file(${CMAKE_SOURCE_DIR}/data/${QUORBIT_APP_ID}.metainfo.xml.in
               ${QUORBIT_DATA_OUT}/${QUORBIT_APP_ID}.metainfo.xml @ONLY)

# The programs. A release build is what gets installed; strip happens at packaging. The server
# may go where servers go while the game goes where games go (the packages: /usr/bin and
# /usr/games); the game then finds it in the bin/ beside its own folder.
set(QUORBIT_SERVER_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the room server is installed, under the prefix")
install(TARGETS quorbit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
if(TARGET quorbit-server)
  install(TARGETS quorbit-server RUNTIME DESTINATION ${QUORBIT_SERVER_BINDIR} COMPONENT server)
endif()
# Each program records only the shared libraries it calls (neither calls Bullet's soft
# bodies, say), so the packages depend on no more than that either.
foreach(program quorbit quorbit-server)
  if(TARGET ${program})
    target_link_options(${program} PRIVATE LINKER:--as-needed)
  endif()
endforeach()

# Installs `file` (less a .in suffix) into `destination` under the prefix, with
# @QUORBIT_INSTALLED_BINDIR@ and @QUORBIT_INSTALLED_SYSCONFDIR@ filled in at install time: a
# file that names the installed programs names them where `cmake --install --prefix` or the
# packages put them.
function(quorbit_install_filled_in file destination component)
  get_filename_component(name ${file} NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  # The server's files name the server's folder, the game's the game's.
  set(programs ${CMAKE_INSTALL_BINDIR})
  if(component STREQUAL "server")
    set(programs ${QUORBIT_SERVER_BINDIR})
  endif()
  if(IS_ABSOLUTE "${programs}")
    set(bindir "${programs}")
  else()
    set(bindir "\${CMAKE_INSTALL_PREFIX}/${programs}")
  endif()
  install(CODE "
    set(QUORBIT_INSTALLED_BINDIR \"${bindir}\")
    set(QUORBIT_INSTALLED_SYSCONFDIR \"${CMAKE_INSTALL_FULL_SYSCONFDIR}\")
    configure_file(\"${file}\" \"${QUORBIT_DATA_OUT}/filled-in/${component}/${name}\" @ONLY)
    file(INSTALL \"${QUORBIT_DATA_OUT}/filled-in/${component}/${name}\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)"
    COMPONENT ${component})
endfunction()

# Menu entry, icons and AppStream metadata. The entry starts the game by its full path, which
# need not be on the desktop session's PATH (/usr/games often is not).
quorbit_install_filled_in(${CMAKE_SOURCE_DIR}/data/${QUORBIT_APP_ID}.desktop.in ${CMAKE_INSTALL_DATADIR}/applications game)
install(FILES ${QUORBIT_DATA_OUT}/${QUORBIT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES ${CMAKE_SOURCE_DIR}/data/icons/quorbit-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${QUORBIT_APP_ID}.png COMPONENT game)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/quorbit.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUORBIT_APP_ID}.svg COMPONENT game)

# Manual pages, with the release and its date filled in, compressed as Debian wants them
# (gzip -9n: no name or time stamp, so the same page makes the same bytes).
find_program(QUORBIT_GZIP gzip REQUIRED)
function(quorbit_man_page name section component)
  set(page ${QUORBIT_DATA_OUT}/${name}.${section})
  configure_file(${CMAKE_SOURCE_DIR}/man/${name}.${section}.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
                     COMMAND ${QUORBIT_GZIP} -9nc ${page} > ${page}.gz
                     DEPENDS ${page} ${CMAKE_SOURCE_DIR}/man/${name}.${section}.in VERBATIM)
  add_custom_target(man-${name} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
quorbit_man_page(quorbit 6 game)
quorbit_man_page(quorbit-server 8 server)

# systemd units for the server. Their ExecStart names the installed program, so they are
# filled in at install time: `cmake --install --prefix` and the packages each get their own
# path.
file(GLOB QUORBIT_UNITS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/deploy/*.service ${CMAKE_SOURCE_DIR}/deploy/*.socket
     ${CMAKE_SOURCE_DIR}/deploy/*.target)
foreach(unit ${QUORBIT_UNITS})
  quorbit_install_filled_in(${unit} lib/systemd/system server)
endforeach()
# The server's options for its unit: an operator's file, kept across upgrades.
install(FILES ${CMAKE_SOURCE_DIR}/deploy/quorbit-server.default
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME quorbit-server COMPONENT server)
# The settings the master and game-server units share.
install(FILES ${CMAKE_SOURCE_DIR}/deploy/quorbit.default
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME quorbit COMPONENT server)
