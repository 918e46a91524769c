# Google Benchmark programs, built as bin/bench_<name> so that ./test can run every bench_* once briefly (in the
# sanitizer tree that only shows they run; figures come from a release tree). The ThreadSanitizer tree skips them.
function(kpl_add_benchmark target)
  if(KPL_TSAN)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  kpl_target_defaults(${target} NO_COVERAGE)
endfunction()
