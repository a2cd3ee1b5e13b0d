# Runs the layer check on small source trees and compares what it says.
#   cmake -DCHECK=<CheckLayerIncludes.cmake> -DFIXTURES=<dir> -DWORK=<dir> -P LayerCheckTest.cmake
# Each case: a fixture tree, whether the check must pass, and texts its
# report must hold (a "|" between them) or must not hold (after "!").
cmake_minimum_required(VERSION 3.25)
set(cases
  "sound|PASS!mainwindow/Window includes"
  "pair_loop|FAIL|mainwindow/Window includes mainwindow/Import|mainwindow/Import includes mainwindow/Window|include each other in a loop"
  "header_ring|FAIL|widgets/A includes widgets/B|widgets/B includes widgets/C|widgets/C includes widgets/A!widgets/Outside"
  "upward|FAIL|widgets/Dialog.cpp: #include \"transfers/Flow.h\"|against the layer order"
)
set(failed "")
foreach(case IN LISTS cases)
  string(REPLACE "!" ";" parts "${case}")
  list(GET parts 0 head)
  set(absent "")
  list(LENGTH parts part_count)
  if(part_count GREATER 1)
    list(GET parts 1 absent)
  endif()
  string(REPLACE "|" ";" fields "${head}")
  list(POP_FRONT fields fixture expected)
  set(stamp "${WORK}/${fixture}.ok")
  file(REMOVE "${stamp}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURES}/${fixture} -DSTAMP=${stamp} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  # CMake wraps long messages; compare with the line breaks taken out.
  string(REGEX REPLACE "[ \n]+" " " said_flat "${said}")
  if(expected STREQUAL "PASS" AND (NOT rc EQUAL 0 OR NOT EXISTS "${stamp}"))
    string(APPEND failed "${fixture}: the check failed:\n${said}\n")
  elseif(expected STREQUAL "FAIL" AND (rc EQUAL 0 OR EXISTS "${stamp}"))
    string(APPEND failed "${fixture}: the check passed\n")
  endif()
  foreach(text IN LISTS fields)
    if(text STREQUAL "")
      continue()
    endif()
    string(FIND "${said_flat}" "${text}" at)
    if(at EQUAL -1)
      string(APPEND failed "${fixture}: the report lacks \"${text}\":\n${said}\n")
    endif()
  endforeach()
  if(NOT absent STREQUAL "")
    string(FIND "${said_flat}" "${absent}" at)
    if(NOT at EQUAL -1)
      string(APPEND failed "${fixture}: the report names \"${absent}\":\n${said}\n")
    endif()
  endif()
  message(STATUS "${fixture}: rc ${rc}")
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
