# One release number for the whole build: project(... VERSION ...) in CMakeLists.txt feeds
# both programs' --version, the manual pages, the AppStream release and the packages.

# The day the release was cut, for the manual pages, the AppStream release and the changelog.
set(QUORBIT_RELEASE_DATE 2026-12-25)
# The same day as the manual pages (December 25, 2026) and the changelog (RFC 2822) write it.
execute_process(COMMAND env LC_ALL=C date -u -d "${QUORBIT_RELEASE_DATE}" "+%B %-d, %Y"
                OUTPUT_VARIABLE QUORBIT_RELEASE_DATE_LONG OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_failed)
execute_process(COMMAND env LC_ALL=C date -u -R -d "${QUORBIT_RELEASE_DATE}"
                OUTPUT_VARIABLE QUORBIT_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
if(date_failed)
  message(FATAL_ERROR "QUORBIT_RELEASE_DATE \"${QUORBIT_RELEASE_DATE}\" is not a date (YYYY-MM-DD)")
endif()

set(QUORBIT_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${QUORBIT_GENERATED_DIR}/quorbit_version.h @ONLY)
target_include_directories(quorbit_app PUBLIC ${QUORBIT_GENERATED_DIR})
if(TARGET quorbit-server)
  target_include_directories(quorbit-server PRIVATE ${QUORBIT_GENERATED_DIR})
endif()
