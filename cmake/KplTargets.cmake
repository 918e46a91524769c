# Helpers shared by every directory of the tree.

include(KplResources)

# Compiler settings common to all our targets: warning-free with -Wall -Wextra, sanitizers on request.
function(kpl_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KPL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(KPL_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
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
  if(NOT KPL_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  kpl_target_defaults(${target})
endfunction()

# A static library that is linked into deliverables (its globals then belong to each deliverable).
function(kpl_add_static target)
  add_library(${target} STATIC ${ARGN})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  kpl_target_defaults(${target})
endfunction()

# One GoogleTest executable, registered with CTest case by case.
function(kpl_add_gtest target)
  if(NOT KPL_TESTS OR KPL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  kpl_target_defaults(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# A libFuzzer target; only built in the clang fuzz tree (KPL_FUZZ=ON).
function(kpl_add_fuzzer target)
  if(NOT KPL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  kpl_target_defaults(${target})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()
