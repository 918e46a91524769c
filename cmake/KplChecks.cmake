# Build-time checks of the tree's structure.

# kpl_check_headers_alone(NAME name USING target... BASE include_dir HEADERS glob...)
# Compiles each header alone, as the only line of a file of its own (#include "path/below/BASE.h"), with the
# usage requirements of the `target`s (the libraries whose include directory BASE is), so that a header that leans
# on what its includer happened to include first fails the build. Warnings count as in the rest of the tree.
# Headers in a tests/ folder are the tests' own and left out.
# The files form the object library kpl_headers_<name>, which nothing links: it exists for its compile step
# (cached like every other compile). It is left out of the default build: the target kpl_header_checks builds
# them all (./test does, while the tests run), so that the programs and their tests do not wait for them.
function(kpl_check_headers_alone)
  cmake_parse_arguments(ARG "" "NAME;BASE" "USING;HEADERS" ${ARGN})
  foreach(using ${ARG_USING})
    if(NOT TARGET ${using})
      return()
    endif()
  endforeach()
  set(globs)
  foreach(pattern ${ARG_HEADERS})
    list(APPEND globs ${ARG_BASE}/${pattern})
  endforeach()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${ARG_BASE} ${globs})
  list(FILTER headers EXCLUDE REGEX "(^|/)tests/")
  list(SORT headers)
  set(sources)
  foreach(header ${headers})
    set(source ${CMAKE_BINARY_DIR}/header_checks/${ARG_NAME}/${header}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
    list(APPEND sources ${source})
  endforeach()
  set(target kpl_headers_${ARG_NAME})
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${sources})
  if(NOT TARGET kpl_header_checks)
    add_custom_target(kpl_header_checks)
  endif()
  add_dependencies(kpl_header_checks ${target})
  target_link_libraries(${target} PRIVATE ${ARG_USING})
  target_include_directories(${target} PRIVATE ${ARG_BASE})
  # A batch of headers, or the project's headers precompiled, would hide exactly what this checks; debug
  # information is of no use here.
  set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON KPL_UNITY OFF)
  kpl_header_check_options(${target})
  # The standard library comes precompiled, as in every other compile of the tree: two thirds of what a header
  # alone parses. A header that uses a standard header without including it is therefore not caught here.
  if(KPL_SYSTEM_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    if(NOT TARGET kpl_system_pch_header_check)
      kpl_add_system_pch_library(kpl_system_pch_header_check)
      kpl_header_check_options(kpl_system_pch_header_check)
      kpl_precompile_system_headers(kpl_system_pch_header_check ${KPL_SYSTEM_PCH_HEADERS})
    endif()
    kpl_use_system_pch(${target} kpl_system_pch_header_check)
  endif()
endfunction()

# The compile options of a header compiled alone: warnings as in the rest of the tree, no sanitizer (nothing runs).
function(kpl_header_check_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -g0)
  if(KPL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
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
  kpl_check_headers_alone(NAME moddef USING quenmoor_moddef BASE ${root}/moddef
                          HEADERS cache/*.h controls/*.h definition/*.h families/*.h sync/*.h)
  kpl_check_headers_alone(NAME drivepage USING Tarnwick_compare Tarnwick_selection FileImport kpl_module
                          BASE ${root}/drivepage HEADERS common/*.h comparison/*.h worker/*.h selection/*.h
                          page/*.h)
endfunction()

# The layering of the tree (scripts/layering.txt, checked by scripts/check_layering.py): which folder's files may
# include which. The check resolves every include as the compiler would, with the include directories of the
# target that compiles the file, so it writes what it needs to know of each target: its sources (before they are
# batched, kpl_unity_batches) and its include directories (a generator expression: their transitive closure).
# Called once, after every directory has declared its targets; a violation fails the build of kpl_platform.
function(kpl_add_layering_check)
  if(KPL_TSAN)
    return()  # the ThreadSanitizer tree leaves the structure checks to the first tree
  endif()
  kpl_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(content "build ${CMAKE_BINARY_DIR}\n")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(paths)
    foreach(source ${sources})
      if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|h)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE in_tree)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE in_build_tree)
      if(in_tree AND NOT in_build_tree)
        list(APPEND paths ${path})
      endif()
    endforeach()
    if(NOT paths)
      continue()
    endif()
    string(APPEND content "target ${target}\nsources ${paths}\n"
           "includes $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>\n")
  endforeach()
  set(manifest ${CMAKE_BINARY_DIR}/layering_targets.txt)
  file(GENERATE OUTPUT ${manifest} CONTENT "${content}")

  # Every header and source of the parts the layering names: a changed include reruns the check.
  set(layering ${PROJECT_SOURCE_DIR}/scripts/layering.txt)
  set(checker ${PROJECT_SOURCE_DIR}/scripts/check_layering.py)
  file(STRINGS ${layering} part_lines REGEX "^part ")
  set(globs)
  foreach(line ${part_lines})
    string(REGEX REPLACE "^part +([^ ]+).*" "\\1" folder "${line}")
    list(APPEND globs ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${globs})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/layering.checked
    COMMAND ${Python3_EXECUTABLE} ${checker} ${layering} ${manifest} ${PROJECT_SOURCE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layering.checked
    DEPENDS ${checker} ${layering} ${manifest} ${files}
    COMMENT "Checking which folder includes which"
    VERBATIM)
  add_custom_target(kpl_layering DEPENDS ${CMAKE_BINARY_DIR}/layering.checked)
  # Everything builds on the platform library, so no build gets past a broken layering.
  add_dependencies(kpl_platform kpl_layering)
  if(KPL_TESTS)
    add_test(NAME layering_check
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/tests/check_layering_tests.py
              ${checker} ${layering} ${manifest} ${PROJECT_SOURCE_DIR})
  endif()
endfunction()
