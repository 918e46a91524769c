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
# SKIP_UNITY_BUILD_INCLUSION, a generated source and anything but a .cpp file is compiled on its own.
#
# A using-directive outside a named namespace would reach the files after it in its batch (an unnamed namespace
# is one namespace in the whole batch). In an executable (the tests) that fails the configure: the file puts its
# tests in a namespace named after it, with the directive inside, or names what it uses.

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

# Fails the configure when a using-directive of `path` stands outside every named namespace. Follows the
# project's layout: namespaces open at the start of a line and close with a "}  // namespace" comment.
function(kpl_unity_check_using_directives path)
  file(STRINGS ${path} lines REGEX "^(namespace|using namespace |}  // namespace)")
  set(open)
  foreach(line IN LISTS lines)
    if(line MATCHES "^namespace [A-Za-z_][A-Za-z0-9_:]* {$")
      list(APPEND open named)
    elseif(line MATCHES "^namespace {$")
      list(APPEND open unnamed)
    elseif(line MATCHES "^}  // namespace")
      if(open)
        list(POP_BACK open)
      endif()
    elseif(line MATCHES "^using namespace " AND NOT named IN_LIST open)
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${path})
      message(FATAL_ERROR "${shown}: \"${line}\" stands outside a named namespace, so in a batch it would reach the "
                          "files compiled after this one. Put the file's code in a namespace named after the file, "
                          "with the directive inside it, or use using-declarations or qualified names.")
    endif()
  endforeach()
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
      if(skip OR generated OR in_build_tree)
        list(APPEND alone ${source})
      else()
        list(APPEND batchable ${path})
      endif()
    endforeach()
    list(LENGTH batchable count)
    if(count LESS 2)
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE")
      foreach(path ${batchable})
        kpl_unity_check_using_directives(${path})
      endforeach()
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
