# Test: every include the graph forbids fails to compile, and the allowed ones compile.
# Run as `cmake -DGRAPH=... -DFLAGS_DIR=... -DCXX=... -DSOURCE_DIR=... -DWORK_DIR=... -P this`.
#
# For each folder it compiles, with the include directories of that folder's own library:
#   - one file including a header of every folder it may not see: each must fail, saying the
#     header was not found (not for any other reason);
#   - one file including a header of every folder it may see and every header of its own: it
#     must compile, which shows the flags are the library's real ones and the failures above
#     mean what they say, and holds the headers no file of the folder includes to the graph.
cmake_minimum_required(VERSION 3.25)
include(${GRAPH})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# A header of `folder` (the first by name) relative to src/, e.g. "match/drag_rule.h"; "" when
# the folder has none.
function(first_header folder out)
  file(GLOB headers RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/${folder}/*.h)
  list(SORT headers)
  set(header "")
  if(headers)
    list(GET headers 0 header)
  endif()
  set(${out} "${header}" PARENT_SCOPE)
endfunction()

function(compile folder file out_result out_output)
  file(STRINGS ${FLAGS_DIR}/${folder}.flags include_dirs)
  set(flags)
  foreach(dir ${include_dirs})
    list(APPEND flags -I${dir})
  endforeach()
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${file}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(failures 0)
set(refused 0)
foreach(folder ${QUORBIT_LAYERS})
  set(seen ${QUORBIT_VISIBLE_${folder}})
  set(allowed_text "")
  foreach(other ${QUORBIT_LAYERS})
    first_header(${other} header)
    if(header STREQUAL "")
      continue()
    endif()
    if(other IN_LIST seen)
      string(APPEND allowed_text "#include \"${header}\"\n")
      continue()
    endif()
    set(probe ${WORK_DIR}/${folder}_includes_${other}.cpp)
    file(WRITE ${probe} "// ${folder} may not include ${other}.\n#include \"${header}\"\n")
    compile(${folder} ${probe} result output)
    string(REGEX MATCH "${header}[^\n]*(No such file|not found)" missing "${output}")
    if(result EQUAL 0)
      message(SEND_ERROR "${folder} includes ${header} and it compiles, though ${folder} may not include ${other}")
      math(EXPR failures "${failures} + 1")
    elseif(NOT missing)
      message(SEND_ERROR "${folder} including ${header} failed, but not for a missing header:\n${output}")
      math(EXPR failures "${failures} + 1")
    else()
      math(EXPR refused "${refused} + 1")
    endif()
  endforeach()
  # Every header of the folder itself too: one that no file of the folder includes (used by the
  # tests only, say) is held to the graph here.
  file(GLOB own RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/${folder}/*.h)
  list(SORT own)
  foreach(header ${own})
    string(APPEND allowed_text "#include \"${header}\"\n")
  endforeach()
  set(probe ${WORK_DIR}/${folder}_allowed.cpp)
  file(WRITE ${probe} "// What ${folder} may include.\n${allowed_text}")
  compile(${folder} ${probe} result output)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${folder} cannot include what it may (${seen}):\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layering probes went wrong")
endif()
message(STATUS "${refused} forbidden includes refused; every folder compiles what it may include")
