# The layer check: a build step every library of the program depends on,
# so an include of a higher folder fails the build before anything is
# compiled.  It runs again whenever a source file of a layer changes.
file(GLOB_RECURSE TOVEK_LAYER_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/platform/*.cpp
  ${PROJECT_SOURCE_DIR}/store/*.h ${PROJECT_SOURCE_DIR}/store/*.cpp
  ${PROJECT_SOURCE_DIR}/device/*.h ${PROJECT_SOURCE_DIR}/device/*.cpp
  ${PROJECT_SOURCE_DIR}/cli/*.h ${PROJECT_SOURCE_DIR}/cli/*.cpp
  ${PROJECT_SOURCE_DIR}/widgets/*.h ${PROJECT_SOURCE_DIR}/widgets/*.cpp
  ${PROJECT_SOURCE_DIR}/transfers/*.h ${PROJECT_SOURCE_DIR}/transfers/*.cpp
  ${PROJECT_SOURCE_DIR}/mainwindow/*.h ${PROJECT_SOURCE_DIR}/mainwindow/*.cpp
  ${PROJECT_SOURCE_DIR}/app/*.h ${PROJECT_SOURCE_DIR}/app/*.cpp)
set(TOVEK_LAYER_STAMP ${PROJECT_BINARY_DIR}/layer_includes.ok)
add_custom_command(OUTPUT ${TOVEK_LAYER_STAMP}
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${TOVEK_LAYER_STAMP}
          -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
  DEPENDS ${TOVEK_LAYER_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
  COMMENT "Checking that each folder includes only the folders below it"
  VERBATIM)
add_custom_target(tovek_layer_check ALL DEPENDS ${TOVEK_LAYER_STAMP})

# tovek_qt_layer(NAME FOLDER LOWER...): one Qt folder as one static library
# linked to the layer(s) directly below it.
function(tovek_qt_layer name folder)
  file(GLOB sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
  add_dependencies(${name} tovek_layer_check)
endfunction()
