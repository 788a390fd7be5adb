# Helpers shared by the folders of the suite.

# Puts a program into the program directory.
function(lumisett_program target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${LUMISETT_PROGRAM_DIR}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
endfunction()

# Copies a data file (descriptor, help text) into the program directory at build time.
function(lumisett_program_file target source)
  get_filename_component(name ${source} NAME)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/${source}
            ${LUMISETT_PROGRAM_DIR}/${name}
    VERBATIM)
endfunction()

# An effect plug-in: "<name>.so" with no "lib" prefix, its SONAME equal to its file name (so
# that a lookup of an already loaded module by bare name finds it), only the contract's
# symbols visible, and its descriptor and help files beside it.
#   lumisett_plugin(NAME zeroline SOURCES a.cpp b.cpp DESCRIPTOR zeroline.eff HELP zeroline.hlp
#                   [OUTPUT_DIR dir] [LIBRARIES ...])
function(lumisett_plugin)
  cmake_parse_arguments(P "" "NAME;DESCRIPTOR;HELP;OUTPUT_DIR" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT P_OUTPUT_DIR)
    set(P_OUTPUT_DIR ${LUMISETT_PROGRAM_DIR})
  endif()
  add_library(${P_NAME} MODULE ${P_SOURCES})
  set_target_properties(${P_NAME} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${P_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIR})
  target_link_options(${P_NAME} PRIVATE -Wl,-soname,${P_NAME}.so -Wl,--exclude-libs,ALL)
  # Every symbol resolved at link time, except in a clang sanitizer build (the fuzz targets):
  # there the sanitizer and coverage runtimes live in the loading program, not in a library.
  if(NOT (LUMISETT_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${P_NAME} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_libraries(${P_NAME} PRIVATE ${P_LIBRARIES})
  set(data_files "")
  foreach(file IN ITEMS ${P_DESCRIPTOR} ${P_HELP})
    list(APPEND data_files ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    get_filename_component(name ${file} NAME)
    add_custom_command(TARGET ${P_NAME} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/${file}
              ${P_OUTPUT_DIR}/${name}
      VERBATIM)
  endforeach()
  set_target_properties(${P_NAME} PROPERTIES LUMISETT_DATA_FILES "${data_files}")
endfunction()

# Installs plug-ins (and the decoder library) built by lumisett_plugin, with their descriptor
# and help files, into the installed tree's plug-in directory.
function(lumisett_install_plugins)
  foreach(target IN LISTS ARGN)
    install(TARGETS ${target} LIBRARY DESTINATION ${LUMISETT_INSTALL_PLUGINDIR})
    get_target_property(files ${target} LUMISETT_DATA_FILES)
    if(files)
      install(FILES ${files} DESTINATION ${LUMISETT_INSTALL_PLUGINDIR})
    endif()
  endforeach()
endfunction()

# The layers. Every library has an include root of its own in the build tree that holds links
# to its own folders (or files) of the source tree and nothing else, and hands that root on to
# whatever links it. A source can therefore include "<folder>/<file>.h" only from its own
# layer and from the layers its library links: an include across a layer in the wrong
# direction names a file that is not there, and the build stops. No library puts the
# repository's root on the include path (only tests, benchmarks and fuzz targets, which sit
# on top of everything, do).
#   lumisett_layer(<target> <folder or file, relative to the repository; globs allowed>...)
function(lumisett_layer target)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root}) # only links inside: removing them leaves the sources alone
  foreach(entry IN LISTS ARGN)
    if(entry MATCHES "[*?]")
      file(GLOB matches CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${entry})
    else()
      set(matches ${entry})
    endif()
    foreach(path IN LISTS matches)
      if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
        message(FATAL_ERROR "lumisett_layer(${target}): ${path} is not in the source tree")
      endif()
      get_filename_component(parent ${root}/${path} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
    endforeach()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(type MATCHES "EXECUTABLE|MODULE_LIBRARY")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
