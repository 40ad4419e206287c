# Test: the sources, the build's graph and docs/architecture.md agree.
# Run as `cmake -DGRAPH=... -DSOURCE_DIR=... -P this`.
#   - every `#include "folder/..."` in src/ is allowed by the graph or by a temporary edge (the
#     compile refuses most others, but a folder also sees what its allowed folders see, so a
#     temporary edge can let a second folder through: this catches that);
#   - every temporary edge is still used somewhere (a cut edge's line must go);
#   - the game folders include no header of Bullet, ENet, hiredis, SDL or GL (the ones under
#     /usr/include itself are on every compiler's path, so only this can keep them out);
#   - the game folders name every preference key from the typed table, never as a string;
#   - the graph in docs/architecture.md is the build's graph.
cmake_minimum_required(VERSION 3.25)
include(${GRAPH})
set(problems "")
set(game_folders match online ads frontend scenes)
set(untyped_pref_access "(Get|Set)(Int|Float|String)\\(")
set(library_headers "^[ \t]*#[ \t]*include[ \t]*<(bt[A-Z]|Bullet|LinearMath/|enet/|hiredis/|SDL|GL/|glew)")

foreach(folder ${QUORBIT_LAYERS})
  set(used_${folder} "")
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/${folder}/*.h ${SOURCE_DIR}/src/${folder}/*.cpp)
  list(SORT files)
  foreach(file ${files})
    if(folder IN_LIST game_folders)
      file(STRINGS ${SOURCE_DIR}/${file} foreign REGEX "${library_headers}")
      foreach(line ${foreign})
        string(APPEND problems "  ${file}: ${line}: game code reaches the platform only through src/platform\n")
      endforeach()
      # Every stored key comes from the one typed table (platform/pref_keys.h); a key spelled as a
      # string at a call site is how a typo becomes a second, silently empty key.
      file(STRINGS ${SOURCE_DIR}/${file} untyped REGEX "${untyped_pref_access}")
      foreach(line ${untyped})
        string(APPEND problems "  ${file}: ${line}: name the key from platform/pref_keys.h, not as a string\n")
      endforeach()
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" other "${line}")
      if(other STREQUAL folder OR NOT other IN_LIST QUORBIT_LAYERS)
        continue()
      endif()
      if(other IN_LIST QUORBIT_TEMPORARY_${folder})
        list(APPEND used_${folder} ${other})
      elseif(NOT other IN_LIST QUORBIT_USES_${folder})
        string(APPEND problems "  ${file}: ${line}: ${folder} may not include ${other}\n")
      endif()
    endforeach()
  endforeach()
  foreach(other ${QUORBIT_TEMPORARY_${folder}})
    if(NOT other IN_LIST used_${folder})
      string(APPEND problems "  the temporary edge ${folder} -> ${other} is cut: no file of src/${folder} includes "
                             "${other} any more; delete its line in CMakeLists.txt\n")
    endif()
  endforeach()
endforeach()

# The graph as docs/architecture.md writes it: the lines "folder -> a, b" of the block that
# follows the marker comment, "nothing" for none.
file(READ ${SOURCE_DIR}/docs/architecture.md doc)
string(FIND "${doc}" "<!-- include graph -->" at)
if(at EQUAL -1)
  string(APPEND problems "  docs/architecture.md has no <!-- include graph --> block\n")
else()
  string(SUBSTRING "${doc}" ${at} -1 doc)
  string(REGEX MATCH "```[^\n]*\n([^`]*)```" block "${doc}")
  string(REPLACE "\n" ";" lines "${CMAKE_MATCH_1}")
  set(documented "")
  foreach(line ${lines})
    if(NOT line MATCHES "^[ ]*([a-z_]+)[ ]*->[ ]*(.*)$")
      continue()
    endif()
    set(folder ${CMAKE_MATCH_1})
    string(REGEX REPLACE "[ ,]+" ";" uses "${CMAKE_MATCH_2}")
    list(REMOVE_ITEM uses "nothing" "")
    list(SORT uses)
    set(built ${QUORBIT_USES_${folder}})
    list(SORT built)
    list(APPEND documented ${folder})
    if(NOT folder IN_LIST QUORBIT_LAYERS)
      string(APPEND problems "  docs/architecture.md names ${folder}, which the build has no library for\n")
    elseif(NOT "${uses}" STREQUAL "${built}")
      string(APPEND problems "  docs/architecture.md says ${folder} -> ${uses}; the build says ${folder} -> ${built}\n")
    endif()
  endforeach()
  foreach(folder ${QUORBIT_LAYERS})
    if(NOT folder IN_LIST documented)
      string(APPEND problems "  docs/architecture.md does not say what ${folder} may include\n")
    endif()
  endforeach()
endif()

if(problems)
  message(FATAL_ERROR "the layering does not hold:\n${problems}")
endif()
message(STATUS "every include follows the graph, every temporary edge is still in use, the documented graph is the built one")
