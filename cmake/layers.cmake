# The build keeps the source folders' layering (docs/architecture.md draws it).
#
# Each folder under src/ is one static library, compiled against an include root of its own,
# ${CMAKE_BINARY_DIR}/include-roots/<folder>/, that holds a link to each folder it may include and
# to nothing else. There is no project-wide include path: an `#include "online/x.h"` in a folder
# that may not use online finds no file and the build stops there.
#
#   quorbit_layer(folder USES folders... [LIBS libraries...])
#       folder may include itself and USES; its library links theirs and LIBS.
#   quorbit_temporary_edge(from to)
#       an include the graph forbids but the code still has; let through until it is cut.
#   quorbit_build_layers()
#       checks the graph, makes the include roots and the libraries quorbit_<folder>.
#
# A folder also sees what the folders it may include see, so that their headers compile in it:
# the allowed graph is closed under that already (the check below insists), so only a temporary
# edge ever widens what a folder sees.

set(QUORBIT_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

function(quorbit_layer folder)
  cmake_parse_arguments(ARG "" "" "USES;LIBS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QUORBIT_LAYERS ${folder})
  set_property(GLOBAL PROPERTY QUORBIT_USES_${folder} ${ARG_USES})
  set_property(GLOBAL PROPERTY QUORBIT_LIBS_${folder} ${ARG_LIBS})
endfunction()

function(quorbit_temporary_edge from to)
  set_property(GLOBAL APPEND PROPERTY QUORBIT_TEMPORARY_${from} ${to})
endfunction()

# out: every folder `folder` reaches through allowed and temporary edges, itself included.
function(_quorbit_visible folder out)
  set(seen ${folder})
  set(todo ${folder})
  while(todo)
    list(POP_FRONT todo current)
    get_property(uses GLOBAL PROPERTY QUORBIT_USES_${current})
    get_property(temporary GLOBAL PROPERTY QUORBIT_TEMPORARY_${current})
    foreach(next IN LISTS uses temporary)
      if(NOT next IN_LIST seen)
        list(APPEND seen ${next})
        list(APPEND todo ${next})
      endif()
    endforeach()
  endwhile()
  list(SORT seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configure when the allowed graph names an unknown folder, has a cycle, or is not
# closed (a folder may include b, b may include c, but the folder may not include c).
function(_quorbit_check_graph)
  get_property(layers GLOBAL PROPERTY QUORBIT_LAYERS)
  foreach(folder ${layers})
    get_property(uses GLOBAL PROPERTY QUORBIT_USES_${folder})
    get_property(temporary GLOBAL PROPERTY QUORBIT_TEMPORARY_${folder})
    foreach(next IN LISTS uses temporary)
      if(NOT next IN_LIST layers)
        message(FATAL_ERROR "layering: ${folder} names ${next}, which is no folder of the graph")
      endif()
      if(next STREQUAL folder)
        message(FATAL_ERROR "layering: ${folder} names itself")
      endif()
    endforeach()
    foreach(next ${uses})
      get_property(further GLOBAL PROPERTY QUORBIT_USES_${next})
      foreach(far ${further})
        if(far STREQUAL folder)
          message(FATAL_ERROR "layering: ${folder} and ${next} may include each other (a cycle)")
        endif()
        if(NOT far IN_LIST uses)
          message(FATAL_ERROR "layering: ${folder} may include ${next}, which may include ${far}, "
                              "so ${folder} must be allowed ${far} too")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

function(quorbit_build_layers)
  _quorbit_check_graph()
  get_property(layers GLOBAL PROPERTY QUORBIT_LAYERS)
  # Made afresh at every configure, so a deleted edge leaves no link behind. The removal takes
  # the links away, never what they point at.
  file(REMOVE_RECURSE ${QUORBIT_INCLUDE_ROOTS})
  set(graph "# The include graph as this build configured it (read by the layering tests).\n")
  set(links "")
  foreach(folder ${layers})
    set(root ${QUORBIT_INCLUDE_ROOTS}/${folder})
    _quorbit_visible(${folder} visible)
    foreach(seen ${visible})
      file(MAKE_DIRECTORY ${root})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${seen} ${root}/${seen} SYMBOLIC)
    endforeach()

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    # Sources only one target can compile (QUORBIT_SKIP_SOURCES, a regular expression) stay out.
    if(QUORBIT_SKIP_SOURCES)
      list(FILTER sources EXCLUDE REGEX "${QUORBIT_SKIP_SOURCES}")
    endif()
    get_property(uses GLOBAL PROPERTY QUORBIT_USES_${folder})
    get_property(temporary GLOBAL PROPERTY QUORBIT_TEMPORARY_${folder})
    get_property(libs GLOBAL PROPERTY QUORBIT_LIBS_${folder})
    set(deps ${libs})
    foreach(next IN LISTS uses temporary)
      list(APPEND deps quorbit_${next})
    endforeach()
    # What the layering test compiles its probes with: the library's own include directories.
    set(flags ${QUORBIT_INCLUDE_ROOTS}/flags/${folder}.flags)
    # What the link check reads: the folder, its archive, and the project libraries it links.
    set(linked "")
    foreach(dep ${deps})
      if(dep MATCHES "quorbit_([a-z_]+)")
        list(APPEND linked ${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(JOIN linked " " linked)
    if(sources)
      string(APPEND links "${folder} $<TARGET_FILE:quorbit_${folder}> ${linked}\n")
    else()
      string(APPEND links "${folder} - ${linked}\n")
    endif()
    if(sources)
      add_library(quorbit_${folder} STATIC ${sources})
      target_include_directories(quorbit_${folder} PRIVATE ${root})
      # Mutually dependent static libraries (a temporary edge against an allowed one) are fine:
      # CMake repeats them on the link line.
      target_link_libraries(quorbit_${folder} PUBLIC ${deps})
      file(GENERATE OUTPUT ${flags} CONTENT "$<JOIN:$<TARGET_PROPERTY:quorbit_${folder},INCLUDE_DIRECTORIES>,\n>\n")
    else()
      add_library(quorbit_${folder} INTERFACE)
      target_link_libraries(quorbit_${folder} INTERFACE ${deps})
      file(GENERATE OUTPUT ${flags} CONTENT "${root}\n")
    endif()
    string(APPEND graph "set(QUORBIT_USES_${folder} \"${uses}\")\n"
                        "set(QUORBIT_TEMPORARY_${folder} \"${temporary}\")\n"
                        "set(QUORBIT_VISIBLE_${folder} \"${visible}\")\n")
  endforeach()
  string(APPEND graph "set(QUORBIT_LAYERS \"${layers}\")\n")
  file(WRITE ${QUORBIT_INCLUDE_ROOTS}/graph.cmake "${graph}")
  file(GENERATE OUTPUT ${QUORBIT_INCLUDE_ROOTS}/links.txt CONTENT "${links}")
endfunction()

# The layering's tests: forbidden includes fail to compile, the sources and the documented graph
# follow the built one, every library links the project libraries whose code it calls, and the
# room server links no engine, no Bullet and no display library.
function(quorbit_layering_tests)
  set(scripts ${CMAKE_SOURCE_DIR}/cmake/layering)
  add_test(NAME layering_forbidden_includes_fail_to_compile
           COMMAND ${CMAKE_COMMAND} -DGRAPH=${QUORBIT_INCLUDE_ROOTS}/graph.cmake
                   -DFLAGS_DIR=${QUORBIT_INCLUDE_ROOTS}/flags -DCXX=${CMAKE_CXX_COMPILER}
                   -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DWORK_DIR=${CMAKE_BINARY_DIR}/layering-probes
                   -P ${scripts}/forbidden_includes.cmake)
  add_test(NAME layering_sources_follow_the_graph
           COMMAND ${CMAKE_COMMAND} -DGRAPH=${QUORBIT_INCLUDE_ROOTS}/graph.cmake -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                   -P ${scripts}/sources_follow_graph.cmake)
  add_test(NAME layering_libraries_link_what_they_use
           COMMAND ${scripts}/libraries_link_what_they_use ${QUORBIT_INCLUDE_ROOTS}/links.txt)
  set_tests_properties(layering_forbidden_includes_fail_to_compile layering_sources_follow_the_graph
                       layering_libraries_link_what_they_use PROPERTIES TIMEOUT 300)
  if(TARGET quorbit-server)
    add_test(NAME server_links_no_engine_nor_bullet
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPROGRAM=quorbit-server
                     -P ${scripts}/server_links.cmake)
    set_tests_properties(server_links_no_engine_nor_bullet PROPERTIES TIMEOUT 60)
  endif()
endfunction()
