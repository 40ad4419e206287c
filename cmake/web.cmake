# The browser build, configured by scripts/web with emcmake: the same source folders and layering
# as the desktop build, on the browser's libraries. Bullet comes built for WebAssembly from
# Debian's source package (QUORBIT_BULLET_PREFIX); GL is the browser's WebGL 2 (GLES 3 headers);
# there is no SDL, GLEW, ENet nor hiredis, so the folders and files that need them stay out.
if(NOT QUORBIT_BULLET_PREFIX OR NOT EXISTS ${QUORBIT_BULLET_PREFIX}/lib/libBulletDynamics.a)
  message(FATAL_ERROR "web: QUORBIT_BULLET_PREFIX must name Bullet built for WebAssembly (scripts/web does)")
endif()

# The names the layer lines link, as the browser build provides them.
add_library(PkgConfig::BULLET INTERFACE IMPORTED)
target_include_directories(PkgConfig::BULLET INTERFACE ${QUORBIT_BULLET_PREFIX}/include)
target_link_libraries(PkgConfig::BULLET INTERFACE ${QUORBIT_BULLET_PREFIX}/lib/libBulletDynamics.a
                      ${QUORBIT_BULLET_PREFIX}/lib/libBulletCollision.a ${QUORBIT_BULLET_PREFIX}/lib/libLinearMath.a)
foreach(name Threads::Threads PkgConfig::SDL2 PkgConfig::GLEW OpenGL::GL PkgConfig::ENET PkgConfig::HIREDIS Boost::headers
             OpenSSL::SSL)
  add_library(${name} INTERFACE IMPORTED)
endforeach()

# Header-only libraries from Debian's packages (glm, stb), seen through links of their own so the
# rest of /usr/include stays out of the WebAssembly build; and the toolchain's coroutine names.
set(web_system ${CMAKE_BINARY_DIR}/web-system)
file(MAKE_DIRECTORY ${web_system})
foreach(lib glm stb)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "web: /usr/include/${lib} is missing (scripts/setup installs it)")
  endif()
  file(CREATE_LINK /usr/include/${lib} ${web_system}/${lib} SYMBOLIC)
endforeach()
add_compile_options("SHELL:-isystem ${web_system}" "SHELL:-isystem ${CMAKE_SOURCE_DIR}/cmake/web-compat")

# Single-threaded: of the room service only the client half comes (net's session and protocol, and
# roomnet, the game's side; the page's WebSocket is the door, src/web/browser): the servers, the
# directory and the desktop's own doors (UDP, Beast) have no browser form. The window, its input
# and its sound card are SDL's; the page has its own (src/web).
set(web_net_skipped "admission|connect_cookie|directory_|door_set|embedded_server|enet_|game_server|master_server|metrics_server|room_server|seat_|server_|sha256|ws_client_transport|ws_server_transport")
set(QUORBIT_SKIP_SOURCES "/src/net/(${web_net_skipped})[^/]*\\.cpp$|/src/desktop/(gl_window|window_manager|run_window|input_mapper|sdl_audio_output)\\.cpp$")

# The font files the renderer draws text with, packed into the page's data file.
set(QUORBIT_WEB_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Where DejaVuSans.ttf and DejaVuSans-Bold.ttf lie")

# What both of the browser's programs link with: WebGL 2 only; the heap grows as a long session
# needs; the page calls in through the exported functions and owns the loading (no HTML shell
# from the toolchain); the fonts packed into the program's data file.
set(quorbit_web_link -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
    -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sMODULARIZE=1)
set(quorbit_web_fonts "SHELL:--preload-file ${QUORBIT_WEB_FONT_DIR}/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
    "SHELL:--preload-file ${QUORBIT_WEB_FONT_DIR}/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf")

function(quorbit_web_program)
  # The page's read-only query sees the screen as the desktop's built-in player does, and reports
  # a run as the desktop program does.
  add_executable(quorbit-web ${CMAKE_SOURCE_DIR}/apps/quorbit-web/main.cpp ${CMAKE_SOURCE_DIR}/apps/quorbit-web/page_query.cpp
                             ${CMAKE_SOURCE_DIR}/apps/quorbit/autoplay_vision.cpp ${CMAKE_SOURCE_DIR}/apps/quorbit/report.cpp)
  set_target_properties(quorbit-web PROPERTIES OUTPUT_NAME quorbit SUFFIX .js)
  target_link_libraries(quorbit-web PRIVATE quorbit_scenes quorbit_adsdk quorbit_roomnet quorbit_net quorbit_web)
  target_include_directories(quorbit-web PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/apps)
  # The room service through the page's own WebSocket (emscripten's websocket API).
  target_link_options(quorbit-web PRIVATE -lwebsocket.js
    ${quorbit_web_link} -sEXPORT_NAME=QuorbitModule
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8
    ${quorbit_web_fonts})
endfunction()

# The browser's benchmarks (scripts/web-bench): the desktop benchmarks' scenes (bench/fixtures)
# timed in a page of their own; never part of out/web.
function(quorbit_web_bench_program)
  add_executable(quorbit-web-bench ${CMAKE_SOURCE_DIR}/bench/web/bench_page.cpp)
  set_target_properties(quorbit-web-bench PROPERTIES OUTPUT_NAME quorbit-bench SUFFIX .js)
  target_link_libraries(quorbit-web-bench PRIVATE quorbit_scenes quorbit_adsdk quorbit_web)
  target_include_directories(quorbit-web-bench PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/tests)
  target_link_options(quorbit-web-bench PRIVATE
    ${quorbit_web_link} -sEXPORT_NAME=QuorbitBenchModule
    -sEXPORTED_FUNCTIONS=_main,_quorbit_bench_render,_quorbit_bench_clear,_quorbit_bench_heap
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString
    ${quorbit_web_fonts})
endfunction()

