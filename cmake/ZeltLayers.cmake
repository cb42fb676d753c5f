# What each target is made of and may see, for people and for ctest.
#
# zelt_layer_report(<file>)
#
# Writes one line per library and program of the build (tests left out):
# name, kind, folder, the folders of its headers, what it links publicly
# and what privately, the subfolders its header folders leave out,
# tab-separated. scripts/layers prints it.
function(zelt_layer_report file)
  _zelt_targets_below(${CMAKE_SOURCE_DIR} targets)
  get_property(tests GLOBAL PROPERTY ZELT_TEST_TARGETS)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY" OR target IN_LIST tests)
      continue()
    endif()
    string(TOLOWER ${type} kind)
    string(REGEX REPLACE "_library$" "" kind ${kind})
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH dir ${CMAKE_SOURCE_DIR} ${dir})
    get_target_property(headers ${target} ZELT_HEADER_FOLDERS)
    if(NOT headers)
      set(headers "")
    endif()
    get_target_property(excluded ${target} ZELT_HEADER_EXCLUDED)
    if(NOT excluded)
      set(excluded "")
    endif()
    # Public include folders of our own that are not header roots, such as
    # a library's public C header folder.
    get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(folder IN LISTS includes)
      string(FIND "${folder}" "${CMAKE_SOURCE_DIR}/" at)
      string(FIND "${folder}" "${CMAKE_BINARY_DIR}/" in_build)
      if(at EQUAL 0 AND NOT in_build EQUAL 0)
        file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${folder})
        list(APPEND headers ${folder})
      endif()
    endforeach()
    # A static library's private links show in its interface as LINK_ONLY.
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    set(public "")
    foreach(lib IN LISTS interface)
      if(lib AND NOT lib MATCHES "^\\$<LINK_ONLY:")
        list(APPEND public ${lib})
      endif()
    endforeach()
    set(private "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(all ${target} LINK_LIBRARIES)
      foreach(lib IN LISTS all)
        if(lib AND NOT lib IN_LIST public)
          list(APPEND private ${lib})
        endif()
      endforeach()
    endif()
    foreach(list_name headers public private excluded)
      list(REMOVE_DUPLICATES ${list_name})
      list(JOIN ${list_name} " " ${list_name})
    endforeach()
    string(APPEND lines
      "${target}\t${kind}\t${dir}\t${headers}\t${public}\t${private}\t${excluded}\n")
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()

function(_zelt_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _zelt_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# zelt_layer_includes_test(<target> SEES <header> BLOCKS <header>...)
#
# A test that compiles one-line probes with <target>'s include folders and
# definitions: "#include <header>" for a header of its own (SEES), which
# must compile, and one for each header of a layer above or beside it
# (BLOCKS), each of which must fail because that header is not found. The
# first probe keeps the others from passing for a wrong reason (a compiler
# that fails on everything); each blocked header must exist in the tree.
function(zelt_layer_includes_test target)
  if(NOT ZELT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(P "" "SEES" "BLOCKS" ${ARGN})
  foreach(header IN LISTS P_SEES P_BLOCKS)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${header})
      message(FATAL_ERROR "zelt_layer_includes_test(${target}): no ${header}")
    endif()
  endforeach()
  set(probes ${CMAKE_BINARY_DIR}/layer_probes/${target}.cmake)
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  file(GENERATE OUTPUT ${probes} CONTENT
"set(INCLUDES [==[$<JOIN:${includes},;>]==])
set(DEFINITIONS [==[$<JOIN:${definitions},;>]==])
set(SEES \"${P_SEES}\")
set(BLOCKS \"${P_BLOCKS}\")
")
  add_test(NAME layer_includes.${target}
    COMMAND ${CMAKE_COMMAND} -DPROBES=${probes} -DCXX=${CMAKE_CXX_COMPILER}
            -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DWORK_DIR=${CMAKE_BINARY_DIR}/layer_probes/${target}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake)
  set_tests_properties(layer_includes.${target} PROPERTIES LABELS unit)
endfunction()
