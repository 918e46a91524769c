# Batched compiling of the libraries' sources ("unity" batches).
#
# Most of a file's compile time goes to the headers it shares with its neighbours and, under the sanitizers, to
# instrumenting the same inline code again: a batch of files compiled as one translation unit does that once.
# File-local names must therefore be unique within a target.
#
# The batch files include their sources by paths relative to the build tree, so that a clone of the project in
# another folder writes byte-identical batches and ccache (whose base folder is the project root) finds what an
# earlier clone compiled. CMake's own unity builds name the sources by absolute paths, which defeats that.
#
# A target opts out with the target property KPL_UNITY set to OFF; a source with the source property
# SKIP_UNITY_BUILD_INCLUSION, a generated source, anything but a .cpp file and, in an executable, a file with a
# file-scope using-directive is compiled on its own.

define_property(TARGET PROPERTY KPL_UNITY BRIEF_DOCS "OFF: compile this target's sources one by one"
                FULL_DOCS "Read by kpl_unity_batches().")

function(kpl_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kpl_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Rewrites the sources of every eligible target of the tree into batches of KPL_UNITY_BATCH_SIZE files. Called
# once, after every directory has declared its targets.
function(kpl_unity_batches)
  if(NOT KPL_UNITY_BUILD)
    return()
  endif()
  kpl_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(opt ${target} KPL_UNITY)
    if(opt STREQUAL "OFF")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(batchable)
    set(alone)
    foreach(source ${sources})
      if(source MATCHES "\\$<" OR NOT source MATCHES "\\.cpp$")
        list(APPEND alone ${source})
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      get_source_file_property(skip ${path} DIRECTORY ${source_dir} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(generated ${path} DIRECTORY ${source_dir} GENERATED)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE in_build_tree)
      # In an executable (the tests) a file-scope using-directive would reach the files after it in its batch.
      set(has_using_directive OFF)
      if(type STREQUAL "EXECUTABLE" AND NOT skip AND NOT generated AND NOT in_build_tree)
        file(STRINGS ${path} using_lines REGEX "^using namespace " LIMIT_COUNT 1)
        if(using_lines)
          set(has_using_directive ON)
        endif()
      endif()
      if(skip OR generated OR in_build_tree OR has_using_directive)
        list(APPEND alone ${source})
      else()
        list(APPEND batchable ${path})
      endif()
    endforeach()
    list(LENGTH batchable count)
    if(count LESS 2)
      continue()
    endif()
    set(batch_dir ${CMAKE_BINARY_DIR}/unity/${target})
    set(batches)
    set(content "")
    set(in_batch 0)
    set(index 0)
    foreach(path ${batchable})
      file(RELATIVE_PATH relative ${batch_dir} ${path})
      string(APPEND content "#include \"${relative}\"\n")
      math(EXPR in_batch "${in_batch} + 1")
      if(in_batch EQUAL KPL_UNITY_BATCH_SIZE)
        file(CONFIGURE OUTPUT ${batch_dir}/batch_${index}.cpp CONTENT "${content}")
        list(APPEND batches ${batch_dir}/batch_${index}.cpp)
        math(EXPR index "${index} + 1")
        set(content "")
        set(in_batch 0)
      endif()
    endforeach()
    if(in_batch GREATER 0)
      file(CONFIGURE OUTPUT ${batch_dir}/batch_${index}.cpp CONTENT "${content}")
      list(APPEND batches ${batch_dir}/batch_${index}.cpp)
    endif()
    set_property(TARGET ${target} PROPERTY SOURCES ${alone} ${batches})
  endforeach()
endfunction()
