# Resources of a deliverable, compiled at build time by kplrc (platform/tools/kplrc).
#
# kpl_add_resources(<target> SOURCE_DIR <dir> [TITLE <title>] [LANGUAGES <ABBR>...])
#   <dir>/*.kplrc         the language-neutral resources (version information, registry scripts, type
#                         libraries, ...): compiled into <target> as the exported symbols KplModuleResources
#                         (the bundle image) and KplModuleResourcesSize, which the module loader reads.
#   <dir>/<ABBR>/*.kplrc  one language bundle per abbreviation (ENU, FRA, ...): written as <Title><ABBR>.dll
#                         beside the target's file. <Title> is the target's file title (its OUTPUT_NAME, or
#                         TITLE when given).
# Each language folder must hold at least one source; the sources set their language with a "language" line.
# Call it in the directory that defines <target> (the generated file is a source of the target). Without
# neutral sources the target still exports an empty bundle, so the loader always finds one.
function(kpl_add_resources target)
  cmake_parse_arguments(ARG "" "SOURCE_DIR;TITLE" "LANGUAGES" ${ARGN})
  if(NOT ARG_SOURCE_DIR)
    message(FATAL_ERROR "kpl_add_resources(${target}): SOURCE_DIR is required")
  endif()
  get_filename_component(dir ${ARG_SOURCE_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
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

  file(GLOB neutral CONFIGURE_DEPENDS ${dir}/*.kplrc)
  set(embedded ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${embedded}
    COMMAND kplrc embed -o ${embedded} -d ${embedded}.d ${neutral}
    DEPENDS kplrc ${neutral}
    DEPFILE ${embedded}.d
    COMMENT "Compiling the module resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${embedded})

  set(bundles)
  foreach(language ${ARG_LANGUAGES})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/${language}/*.kplrc)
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
