# Google Benchmark programs: built in the normal tree (never in the fuzz tree) as bin/bench_<name>, so that a
# script can run every bench_* once.
function(kpl_add_benchmark target)
  if(KPL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  kpl_target_defaults(${target})
endfunction()
