# Google Benchmark programs, built as bin/bench_<name> so that ./test can run every bench_* once briefly (in the
# sanitizer tree that only shows they run; figures come from a release tree). The ThreadSanitizer tree skips them.
#   kpl_add_benchmark(target SOURCES file... [LIBS library...] [WHEN target...] [INCLUDES folder...]
#                     [NEEDS target...] [BIN_DIR])
# WHEN: the targets without which the program is not built; INCLUDES: include folders of its own; NEEDS: what it
# installs or loads as it runs, built before it where the tree has them; BIN_DIR: KPL_BIN_DIR names the build's
# output folder. Every program has the one main of bench/bench_main.cpp (kpl_bench_main).
function(kpl_add_benchmark target)
  if(KPL_TSAN)
    return()
  endif()
  cmake_parse_arguments(ARG "BIN_DIR" "" "SOURCES;LIBS;WHEN;INCLUDES;NEEDS" ${ARGN})
  foreach(required ${ARG_WHEN})
    if(NOT TARGET ${required})
      return()
    endif()
  endforeach()
  find_package(benchmark REQUIRED)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kpl_bench_main benchmark::benchmark)
  target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  if(ARG_BIN_DIR)
    kpl_path_definitions(${target} KPL_BIN_DIR=${KPL_OUTPUT_DIR})
  endif()
  foreach(needed ${ARG_NEEDS})
    if(TARGET ${needed})
      add_dependencies(${target} ${needed})
    endif()
  endforeach()
  kpl_target_defaults(${target} NO_COVERAGE)
endfunction()
