# Helpers shared by every directory of the tree.

include(KplResources)

# Compiler settings common to all our targets: warning-free with -Wall -Wextra, sanitizers on request. In a tree
# that also builds the fuzz targets (KPL_FUZZ, clang) the fuzz targets and every library they link carry libFuzzer's
# coverage instrumentation (decided once every target is declared, kpl_apply_fuzz_coverage); test executables
# (NO_COVERAGE) do not need it; COVERAGE instruments at once. Every target starts from the precompiled system
# headers of its kind (kpl_system_pch below; GTEST: GoogleTest's among them), unless NO_PCH.
# GoogleTest programs are checked for undefined behaviour only in the code they test: the checks on their own
# code, most of it assertion macros, were a third of what their compiles cost.
# With KPL_OPTIMISE_RUNTIME the targets of a folder that sets KPL_RUNTIME_FOLDER (and of the folders below it,
# but for tests/ folders and GoogleTest programs) are compiled with -O1; OPTIMISE ON|OFF decides it instead.
function(kpl_target_defaults target)
  cmake_parse_arguments(ARG "NO_COVERAGE;COVERAGE;GTEST;NO_PCH" "OPTIMISE" "" ${ARGN})
  if(NOT DEFINED ARG_OPTIMISE)
    set(ARG_OPTIMISE OFF)
    if(KPL_OPTIMISE_RUNTIME AND KPL_RUNTIME_FOLDER AND NOT ARG_GTEST
       AND NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests(/|$)")
      set(ARG_OPTIMISE ON)
    endif()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 takes a designated initializer that leaves out members with default initializers for a missing one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-missing-field-initializers)
  endif()
  if(KPL_WERROR)  # a warning fails the build (the default)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KPL_SANITIZE)
    # No code for finding a use of a stack variable after its function returned: clang 14's runtime looks for
    # it only when ASAN_OPTIONS asks (detect_stack_use_after_return=1), which nothing does, so the code every
    # function with a local object carried for it never ran, and compiling it was a share of every object's time.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${target} PRIVATE -fsanitize-address-use-after-return=never)
    endif()
    if(ARG_GTEST)
      target_compile_options(${target} PRIVATE -fsanitize=address -fno-omit-frame-pointer)
    else()
      target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
    endif()
    # Test programs too: the libraries they link bring the undefined-behaviour checks.
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(KPL_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  set(pch_flags)
  if(ARG_GTEST)
    list(APPEND pch_flags GTEST)
  endif()
  if(ARG_OPTIMISE)
    target_compile_options(${target} PRIVATE -O1)
    list(APPEND pch_flags OPTIMISED)
  endif()
  if(KPL_FUZZ AND ARG_COVERAGE)
    kpl_coverage_options(${target})
  elseif(KPL_FUZZ AND NOT ARG_NO_COVERAGE)
    # The precompiled header follows the coverage (clang refuses one built with other sanitizers): both are
    # declared here, where the target is, and the one that fits is chosen with the coverage.
    set_property(GLOBAL APPEND PROPERTY KPL_COVERAGE_CANDIDATES ${target})
    if(NOT ARG_NO_PCH)
      kpl_system_pch(${target} ${pch_flags} OUT with_coverage)
      kpl_system_pch(${target} ${pch_flags} NO_COVERAGE OUT without_coverage)
      set_target_properties(${target} PROPERTIES KPL_PCH_WITH_COVERAGE "${with_coverage}"
                                                 KPL_PCH_WITHOUT_COVERAGE "${without_coverage}")
    endif()
    return()
  elseif(ARG_NO_COVERAGE)
    list(APPEND pch_flags NO_COVERAGE)
  endif()
  if(NOT ARG_NO_PCH)
    kpl_system_pch(${target} ${pch_flags})
  endif()
endfunction()

# libFuzzer's coverage instrumentation, without the table of instrumented addresses: libFuzzer steers by the
# counters alone, and the table's one relocated pointer per block was a third of a plug-in's relocations, redone
# by every process that loads it.
function(kpl_coverage_options target)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link -fno-sanitize-coverage=pc-table)
endfunction()

# Coverage serves only the fuzz targets, so it goes to them and to every library they link, directly or through
# other libraries; the rest (the plug-ins' own sources, drivehost, the stand-ins' servers) is compiled without it:
# it cost a quarter more compile time per source and a call on every comparison in every process of the tests.
# Called once, after every directory has declared its targets.
function(kpl_apply_fuzz_coverage)
  if(NOT KPL_FUZZ)
    return()
  endif()
  get_property(pending GLOBAL PROPERTY KPL_FUZZ_TARGETS)
  set(linked)
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current ${aliased})
    endif()
    if(current IN_LIST linked)
      continue()
    endif()
    list(APPEND linked ${current})
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libraries ${current} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(libraries ${current} LINK_LIBRARIES)
    endif()
    if(NOT libraries)
      continue()
    endif()
    foreach(library ${libraries})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
      if(TARGET ${library})
        get_target_property(imported ${library} IMPORTED)
        if(NOT imported)
          list(APPEND pending ${library})
        endif()
      endif()
    endforeach()
  endwhile()
  get_property(candidates GLOBAL PROPERTY KPL_COVERAGE_CANDIDATES)
  foreach(target ${candidates})
    if(target IN_LIST linked)
      kpl_coverage_options(${target})
      get_target_property(pch ${target} KPL_PCH_WITH_COVERAGE)
    else()
      get_target_property(pch ${target} KPL_PCH_WITHOUT_COVERAGE)
    endif()
    if(pch)
      kpl_use_system_pch(${target} ${pch})
    endif()
  endforeach()
endfunction()

# The standard library (and GoogleTest in test programs) is nine tenths of what every source parses. With clang,
# targets compiled alike (a kind: executable or library, visibility, coverage, GoogleTest, optimisation) share one
# precompiled header of these system headers, built once per tree. Only system headers go in, and the header is
# compiled from one of them (kpl_add_system_pch_library): a precompiled header records the files it read by
# absolute path and clang checks them when it is used, so one that names no folder of the clone can come out of
# ccache for another clone, and the objects compiled with it then hash alike there too. The project's own headers
# stay out for the same reason.
option(KPL_SYSTEM_PCH "Precompile the system headers once per kind of target (clang)" ON)
set(KPL_SYSTEM_PCH_HEADERS algorithm array atomic chrono climits cstdarg cstddef cstdint cstdio cstdlib cstring ctime
    cwchar cwctype deque filesystem fstream functional iterator limits map memory mutex optional set sstream string
    string_view thread tuple type_traits utility vector)
# OUT var: the header is declared but not used yet; var names its object library (empty without one).
function(kpl_system_pch target)
  cmake_parse_arguments(ARG "NO_COVERAGE;GTEST;OPTIMISED" "OUT" "" ${ARGN})
  if(ARG_OUT)
    set(${ARG_OUT} "" PARENT_SCOPE)
  endif()
  if(NOT KPL_SYSTEM_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  get_target_property(inlines_hidden ${target} VISIBILITY_INLINES_HIDDEN)
  set(kind library)
  if(type STREQUAL "EXECUTABLE")
    set(kind executable)
  endif()
  if(visibility)
    string(APPEND kind _${visibility})
  endif()
  if(inlines_hidden)
    string(APPEND kind _inlines_hidden)
  endif()
  set(coverage NO_COVERAGE)
  if(KPL_FUZZ AND NOT ARG_NO_COVERAGE)
    string(APPEND kind _coverage)
    set(coverage COVERAGE)
  endif()
  set(headers ${KPL_SYSTEM_PCH_HEADERS})
  if(ARG_GTEST)
    string(APPEND kind _gtest)
    list(APPEND headers gtest/gtest.h)
  endif()
  # clang refuses a header built at another optimisation level than its user's.
  set(optimise OFF)
  if(ARG_OPTIMISED)
    string(APPEND kind _optimised)
    set(optimise ON)
  endif()
  set(pch kpl_system_pch_${kind})
  if(NOT TARGET ${pch})
    kpl_add_system_pch_library(${pch})
    if(visibility)
      set_target_properties(${pch} PROPERTIES CXX_VISIBILITY_PRESET ${visibility})
    endif()
    if(inlines_hidden)
      set_target_properties(${pch} PROPERTIES VISIBILITY_INLINES_HIDDEN ON)
    endif()
    if(type STREQUAL "EXECUTABLE")
      # Compiled as an executable's sources are: clang refuses a header built for other code than its user's.
      set_target_properties(${pch} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${pch} PRIVATE -fPIE)
    endif()
    set(pass ${coverage})
    if(ARG_GTEST)
      list(APPEND pass GTEST)
    endif()
    kpl_target_defaults(${pch} ${pass} NO_PCH OPTIMISE ${optimise})
    if(ARG_GTEST)
      target_link_libraries(${pch} PRIVATE GTest::gtest)
    endif()
    kpl_precompile_system_headers(${pch} ${headers})
  endif()
  if(ARG_OUT)
    set(${ARG_OUT} ${pch} PARENT_SCOPE)
  else()
    kpl_use_system_pch(${target} ${pch})
  endif()
endfunction()

# The object library `pch` that compiles a precompiled header. Its file is a standard header of the compiler's
# own, the same path in every clone and a regular file: ccache hashes every file a compile read, and the users
# of the header read its file too (clang lists it among their dependencies).
function(kpl_add_system_pch_library pch)
  unset(pch_source)
  find_file(pch_source NAMES cstddef PATHS ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES} NO_DEFAULT_PATH NO_CACHE
            REQUIRED)
  # Outside the default build: built for the targets that use it (kpl_use_system_pch), so one declared for a
  # kind no target turns out to be (kpl_apply_fuzz_coverage) costs nothing.
  add_library(${pch} OBJECT EXCLUDE_FROM_ALL ${pch_source})
  set_source_files_properties(${pch_source} PROPERTIES LANGUAGE CXX)
  set_target_properties(${pch} PROPERTIES KPL_UNITY OFF)
endfunction()

# Makes the object library `pch` (kpl_add_system_pch_library), already given its compile options, compile its
# file into a precompiled header of the `headers` given. Without its time stamps the header is the same bytes
# whenever it is built, as ccache needs.
function(kpl_precompile_system_headers pch)
  target_compile_options(${pch} PRIVATE -x c++-header "SHELL:-Xclang -fno-pch-timestamp" -fpch-instantiate-templates)
  foreach(header ${ARGN})
    target_compile_options(${pch} PRIVATE "SHELL:-include ${header}")
  endforeach()
  # The users' sources wait for the header (a dependency on the object library alone would not order them).
  add_custom_target(${pch}_built DEPENDS $<TARGET_OBJECTS:${pch}>)
endfunction()

# Compiles every source of `target` after the precompiled header of the object library `pch`.
function(kpl_use_system_pch target pch)
  add_dependencies(${target} ${pch}_built)
  target_compile_options(${target} PRIVATE "SHELL:-Xclang -include-pch -Xclang $<TARGET_OBJECTS:${pch}>")
endfunction()

# clang leaves the sanitizer runtime out of shared libraries (the executable brings it), so their references to
# it stay undefined at link time; everywhere else a shared library must resolve every symbol it uses.
function(kpl_no_undefined_symbols target)
  if(NOT ((KPL_SANITIZE OR KPL_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# A shared library that keeps its symbols to itself: hidden visibility, static libraries it links stay
# private (each deliverable owns its copy of their globals), and only symbols marked KPL_EXPORT leave it.
# The file is named <Title>.dll, the name the deliverables compute for each other.
function(kpl_add_deliverable target)
  cmake_parse_arguments(ARG "" "TITLE" "SOURCES" ${ARGN})
  if(NOT ARG_TITLE)
    set(ARG_TITLE ${target})
  endif()
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_TITLE}
    PREFIX ""
    SUFFIX ".dll"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  kpl_no_undefined_symbols(${target})
  kpl_target_defaults(${target})
endfunction()

# A static library that is linked into deliverables (its globals then belong to each deliverable).
function(kpl_add_static target)
  add_library(${target} STATIC ${ARGN})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  kpl_target_defaults(${target})
endfunction()

# One GoogleTest executable. CTest runs it as a few processes rather than one per test: a sanitizer process
# costs far more to start than most tests take, so each executable is split into shards (gtest's own sharding,
# tests dealt round-robin) by its number of sources, and every shard prints only the failures (--gtest_brief).
# Its sources compile in batches (cmake/KplUnity.cmake) with GoogleTest and the platform's test headers included
# first; the system headers among them come precompiled (kpl_system_pch), the platform's are parsed.
# COST: roughly the seconds a whole run takes where it is far above the rest; CTest starts such shards first in
# a tree that has no timings of its own yet (a fresh clone), so that they do not end the run alone.
# THREADS: the program starts threads (its own, or through the code it tests): `./test --threads` runs it again
# in the ThreadSanitizer tree, which lists these programs in threaded_tests.txt (kpl_write_threaded_tests).
# kpl_test_machine(TEST OUT): in OUT the environment that gives the test a file root and a registry of its own,
# in the tree's test-machines folder (./test empties it before the tests run), so that what the machine holds
# (an installation that ./run made in the per-user default root, say) never reaches a test.
function(kpl_test_machine test out)
  set(folder ${CMAKE_BINARY_DIR}/test-machines/${test})
  set(${out} "KPL_ROOT=${folder}/root;KPL_REGISTRY_DIR=${folder}/registry" PARENT_SCOPE)
endfunction()

function(kpl_add_gtest target)
  if(NOT KPL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "THREADS" "SHARDS;COST" "SOURCES;LIBS" ${ARGN})
  if(ARG_THREADS)
    set_property(GLOBAL APPEND PROPERTY KPL_THREADED_TESTS ${target})
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # Tests of the host's objects read its call log: it records in their programs (host/CMakeLists.txt).
  if(ARG_LIBS MATCHES "(^|;)(kpl_host_model|kpl_host_panels|kpl_drivehost)(;|$)")
    target_link_libraries(${target} PRIVATE kpl_host_test_call_log)
  endif()
  kpl_target_defaults(${target} NO_COVERAGE GTEST)
  target_compile_options(${target} PRIVATE "SHELL:-include gtest/gtest.h" "SHELL:-include kpl/afx.h"
                                           "SHELL:-include kpl/kpltest.h")
  set(shards ${ARG_SHARDS})
  if(NOT shards)
    list(LENGTH ARG_SOURCES source_count)
    math(EXPR shards "(${source_count} + 5) / 6")
    if(shards GREATER 4)
      set(shards 4)
    endif()
  endif()
  if(shards LESS_EQUAL 1)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    kpl_test_machine(${target} machine)
    set_tests_properties(${target} PROPERTIES TIMEOUT 900 ENVIRONMENT "${machine}")
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${target}.${index} COMMAND ${target} --gtest_brief=1)
    kpl_test_machine(${target}.${index} machine)
    set_tests_properties(${target}.${index} PROPERTIES TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};${machine}")
    if(ARG_COST)
      math(EXPR shard_cost "${ARG_COST} / ${shards}")
      set_tests_properties(${target}.${index} PROPERTIES COST ${shard_cost})
    endif()
  endforeach()
endfunction()

# Writes the programs declared with THREADS, one a line, to threaded_tests.txt in the build tree (read by ./test).
function(kpl_write_threaded_tests)
  get_property(programs GLOBAL PROPERTY KPL_THREADED_TESTS)
  list(SORT programs)
  list(JOIN programs "\n" content)
  file(WRITE ${CMAKE_BINARY_DIR}/threaded_tests.txt "${content}\n")
endfunction()

# kpl_path_definitions(target NAME=path ...): each NAME a C string naming a path of the build's output folder
# or of the source tree, found when the program runs (kpl/test/paths.h). The objects then carry no absolute
# folder, so that a clone in another folder compiles to the same objects and ccache hands them over. The
# program must run from the output folder; a path there may be a target's $<TARGET_FILE:...>.
function(kpl_path_definitions target)
  file(WRITE ${KPL_OUTPUT_DIR}/kpl_source_root "${PROJECT_SOURCE_DIR}\n")
  target_compile_options(${target} PRIVATE "SHELL:-include kpl/test/paths.h")
  foreach(definition ${ARGN})
    string(FIND "${definition}" "=" equals)
    string(SUBSTRING "${definition}" 0 ${equals} name)
    math(EXPR start "${equals} + 1")
    string(SUBSTRING "${definition}" ${start} -1 path)
    string(LENGTH "${KPL_OUTPUT_DIR}" bin_length)
    string(LENGTH "${PROJECT_SOURCE_DIR}" source_length)
    string(SUBSTRING "${path}" 0 ${bin_length} bin_prefix)
    string(SUBSTRING "${path}" 0 ${source_length} source_prefix)
    if(path MATCHES "^\\$<TARGET_FILE:[^>]+>$")
      set(function binPath)
      set(relative "$<PATH:RELATIVE_PATH,${path},${KPL_OUTPUT_DIR}>")
    elseif(bin_prefix STREQUAL KPL_OUTPUT_DIR)
      set(function binPath)
      string(SUBSTRING "${path}" ${bin_length} -1 relative)
    elseif(source_prefix STREQUAL PROJECT_SOURCE_DIR)
      set(function sourcePath)
      string(SUBSTRING "${path}" ${source_length} -1 relative)
    else()
      message(FATAL_ERROR "${target}: ${name} names ${path}, outside the output folder and the source tree")
    endif()
    string(REGEX REPLACE "^/" "" relative "${relative}")
    target_compile_definitions(${target} PRIVATE "${name}=::kpl::test::${function}(\"${relative}\")")
  endforeach()
endfunction()

# A libFuzzer target; built when the tree is configured with KPL_FUZZ=ON (clang).
function(kpl_add_fuzzer target)
  if(NOT KPL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY KPL_FUZZ_TARGETS ${target})
  kpl_target_defaults(${target} COVERAGE)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()
