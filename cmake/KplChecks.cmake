# Build-time checks of the tree's structure.

# kpl_check_headers_alone(NAME name USING target BASE include_dir HEADERS glob...)
# Compiles each header alone, as the only line of a file of its own (#include "path/below/BASE.h"), with the
# usage requirements of `target` (the library whose include directory BASE is), so that a header that leans on
# what its includer happened to include first fails the build. Warnings count as in the rest of the tree.
# The files form the object library kpl_headers_<name>, which nothing links: it exists for its compile step
# (cheap, and cached like every other compile).
function(kpl_check_headers_alone)
  cmake_parse_arguments(ARG "" "NAME;USING;BASE" "HEADERS" ${ARGN})
  if(NOT TARGET ${ARG_USING})
    return()
  endif()
  set(globs)
  foreach(pattern ${ARG_HEADERS})
    list(APPEND globs ${ARG_BASE}/${pattern})
  endforeach()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${ARG_BASE} ${globs})
  list(SORT headers)
  set(sources)
  foreach(header ${headers})
    set(source ${CMAKE_BINARY_DIR}/header_checks/${ARG_NAME}/${header}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
    list(APPEND sources ${source})
  endforeach()
  set(target kpl_headers_${ARG_NAME})
  add_library(${target} OBJECT ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_USING})
  target_include_directories(${target} PRIVATE ${ARG_BASE})
  # A precompiled header or a batch of headers would hide exactly what this checks; debug information is of no use here.
  set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON KPL_UNITY OFF)
  target_compile_options(${target} PRIVATE -Wall -Wextra -g0)
endfunction()

# The public headers of the tree, each compiled alone. A header is public when code outside its own folder
# includes it: the platform's include/kpl/ and interfaces/ entirely, and every header in the include directory
# that a library exports to its users (include/ where the folder has one, otherwise the source folders the
# library's target names PUBLIC). Headers of a deliverable's own sources (drivedb/src/server) and of tests are
# private and left out. A new library that exports an include directory adds its line here.
function(kpl_add_header_checks)
  if(KPL_TSAN)
    return()  # the ThreadSanitizer tree leaves the structure checks to the first tree
  endif()
  set(root ${PROJECT_SOURCE_DIR})
  kpl_check_headers_alone(NAME platform USING kpl_platform BASE ${root}/platform/include HEADERS *.h)
  kpl_check_headers_alone(NAME interfaces USING kpl_platform BASE ${root}/interfaces HEADERS *.h)
  kpl_check_headers_alone(NAME PVComponents USING PVComponents BASE ${root}/PVComponents/include HEADERS *.h)
  kpl_check_headers_alone(NAME FileImport USING FileImport BASE ${root}/FileImport/include HEADERS *.h)
  kpl_check_headers_alone(NAME ModDefCore USING ModDefCore BASE ${root}/ModDefCore/include HEADERS *.h)
  kpl_check_headers_alone(NAME devicesim USING kpl_devicesim BASE ${root}/devicesim/include HEADERS *.h)
  kpl_check_headers_alone(NAME drivedb USING kpl_drivedb_core BASE ${root}/drivedb/src
                          HEADERS core/*.h online/*.h)
  kpl_check_headers_alone(NAME services USING olbrecht_services BASE ${root}/services
                          HEADERS extension/*.h model/*.h)
  kpl_check_headers_alone(NAME directcomm USING Brenlow_core BASE ${root}/directcomm
                          HEADERS messaging/*.h transport/*.h cip/*.h attributes/*.h)
  kpl_check_headers_alone(NAME host_prompts USING kpl_host_prompts BASE ${root}/host/src HEADERS *.h)
  kpl_check_headers_alone(NAME host_panels USING kpl_host_panels BASE ${root}/host/panels/include HEADERS *.h)
  kpl_check_headers_alone(NAME host_model USING kpl_host_model BASE ${root}/host/model HEADERS *.h)
  kpl_check_headers_alone(NAME host_events USING kpl_host_model BASE ${root}/host/events HEADERS *.h)
  kpl_check_headers_alone(NAME host_project USING kpl_host_model BASE ${root}/host/project HEADERS *.h)
  kpl_check_headers_alone(NAME drivehost USING kpl_drivehost BASE ${root}/host/drivehost HEADERS *.h)
endfunction()
