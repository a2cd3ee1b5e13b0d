# Fails when a source file includes a header of a folder above its own.
# Run at build time (see TovekLayers.cmake):
#   cmake -DROOT=<source dir> -DSTAMP=<file> -P CheckLayerIncludes.cmake
# Each folder may include the folders listed for it (its own included).
cmake_minimum_required(VERSION 3.25)
set(allowed_platform platform)
set(allowed_store platform store)
set(allowed_device platform store device)
set(allowed_cli platform store device cli)
set(allowed_widgets platform store device widgets)
set(allowed_transfers platform store device widgets transfers)
set(allowed_mainwindow platform store device widgets transfers mainwindow)
set(allowed_app platform store device widgets transfers mainwindow app)
set(project_folders platform store device cli widgets transfers mainwindow app tests bench)

set(failures "")
foreach(folder platform store device cli widgets transfers mainwindow app)
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"/]+)/.*" "\\1" included "${line}")
      if(included IN_LIST project_folders AND NOT included IN_LIST allowed_${folder})
        file(RELATIVE_PATH rel "${ROOT}" "${source}")
        string(APPEND failures "  ${rel}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the layer order "
    "(platform < store < device < widgets < transfers < mainwindow < app; cli beside the Qt folders):\n"
    "${failures}")
endif()
file(WRITE "${STAMP}" "ok\n")
