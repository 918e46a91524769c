# Resources of a deliverable, compiled at build time by kplrc (platform/tools/kplrc).
#
# kpl_add_resources(<target> SOURCE_DIR <dir> [TITLE <title>] [LANGUAGES <ABBR>...] [EXTRA_DIRS <dir>...])
#   <dir>/*.kplrc         the language-neutral resources (version information, registry scripts, type
#                         libraries, ...): compiled into <target> as the exported symbols KplModuleResources
#                         (the bundle image) and KplModuleResourcesSize, which the module loader reads.
#   <dir>/<ABBR>/*.kplrc  one language bundle per abbreviation (ENU, FRA, ...): written as <Title><ABBR>.dll
#                         beside the target's file. <Title> is the target's file title (its OUTPUT_NAME, or
#                         TITLE when given).
# EXTRA_DIRS: more folders of the same layout whose sources are compiled with those of <dir> (a test
# deliverable that adds its own resources to a product's).
# Each language folder must hold at least one source; the sources set their language with a "language" line.
# Call it in the directory that defines <target> (the generated file is a source of the target). Without
# neutral sources the target still exports an empty bundle, so the loader always finds one.
function(kpl_add_resources target)
  cmake_parse_arguments(ARG "" "SOURCE_DIR;TITLE" "LANGUAGES;EXTRA_DIRS" ${ARGN})
  if(NOT ARG_SOURCE_DIR)
    message(FATAL_ERROR "kpl_add_resources(${target}): SOURCE_DIR is required")
  endif()
  get_filename_component(dir ${ARG_SOURCE_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(dirs ${dir})
  foreach(extra ${ARG_EXTRA_DIRS})
    get_filename_component(extra ${extra} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND dirs ${extra})
  endforeach()
  set(title ${ARG_TITLE})
  if(NOT title)
    get_target_property(title ${target} OUTPUT_NAME)
    if(NOT title)
      set(title ${target})
    endif()
  endif()
  get_target_property(outdir ${target} LIBRARY_OUTPUT_DIRECTORY)
  if(NOT outdir)
    set(outdir ${CMAKE_CURRENT_BINARY_DIR})
  endif()

  set(neutral)
  foreach(source_dir ${dirs})
    file(GLOB found CONFIGURE_DEPENDS ${source_dir}/*.kplrc)
    list(APPEND neutral ${found})
  endforeach()
  set(embedded ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  if(neutral)
    add_custom_command(OUTPUT ${embedded}
      COMMAND kplrc embed -o ${embedded} -d ${embedded}.d ${neutral}
      DEPENDS kplrc ${neutral}
      DEPFILE ${embedded}.d
      COMMENT "Compiling the module resources of ${target}"
      VERBATIM)
  else()
    # Nothing to include, so no depfile: ninja takes an empty one for a missing one and would rebuild the
    # empty bundle, and relink the target, on every run.
    add_custom_command(OUTPUT ${embedded}
      COMMAND kplrc embed -o ${embedded}
      DEPENDS kplrc
      COMMENT "Compiling the module resources of ${target}"
      VERBATIM)
  endif()
  target_sources(${target} PRIVATE ${embedded})

  set(bundles)
  foreach(language ${ARG_LANGUAGES})
    set(sources)
    foreach(source_dir ${dirs})
      file(GLOB found CONFIGURE_DEPENDS ${source_dir}/${language}/*.kplrc)
      list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
      message(FATAL_ERROR "kpl_add_resources(${target}): no sources in ${dir}/${language}")
    endif()
    set(bundle ${outdir}/${title}${language}.dll)
    add_custom_command(OUTPUT ${bundle}
      COMMAND kplrc bundle -o ${bundle} -d ${CMAKE_CURRENT_BINARY_DIR}/${title}${language}.d ${sources}
      DEPENDS kplrc ${sources}
      DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/${title}${language}.d
      COMMENT "Compiling the ${language} resource bundle of ${target}"
      VERBATIM)
    list(APPEND bundles ${bundle})
  endforeach()
  if(bundles)
    add_custom_target(${target}_bundles DEPENDS ${bundles})
    add_dependencies(${target} ${target}_bundles)
  endif()
endfunction()
