# zelt_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#           [MAIN <target>])
#
# One GoogleTest executable, registered with CTest test by test. Tests are
# labelled "unit" unless LABELS says otherwise; "integration" marks tests
# that start servers (the simulated device, snmpd, vsftpd) on loopback,
# "netns" those that make network namespaces (root), "threaded" those of
# the parts that run threads, which the ThreadSanitizer build runs. A test
# with LABELS names all of its labels ("LABELS unit threaded").
# MAIN replaces the shared test main (zelt_test_main), for instance with
# the one that runs widget tests on the offscreen platform.
#
# The target zelt_tests builds every test program and what the tests load
# or start; zelt_tests_<label> does the same for the tests of one label.
# The sanitizer trees of scripts/test build only these.
#
# With clang, the headers of GoogleTest and GoogleMock, which every test
# file includes, are compiled once per build (ZELT_TEST_PCH): a test file
# spends a quarter to a third of its compile time reading them. The
# compiler refuses a precompiled header made for position-independent
# executables in code compiled for shared objects and the other way round,
# and whatever links Qt is compiled as Qt asks (-fPIC), so there every test
# is compiled with -fPIC and shares one header. GCC 12 is left without:
# code that uses its precompiled headers loses the silence of warnings in
# system headers, and -Warray-bounds then fails a dozen test files on
# false reports inside std::string.
#
# ZELT_TESTS_IN_ALL=OFF leaves the test programs out of the default target
# (they are built through zelt_tests): scripts/test builds the normal tree
# for what is installed and packaged, and runs the tests in the sanitizer
# trees.
option(ZELT_TESTS_IN_ALL "Build the test programs with the default target" ON)

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(_zelt_test_pch_default ON)
else()
  set(_zelt_test_pch_default OFF)
endif()
option(ZELT_TEST_PCH "Precompile the test framework's headers" ${_zelt_test_pch_default})

# zelt_test_needs(<labels> <target>...)
#
# Adds targets that the tests of <labels> run or load to zelt_tests and
# zelt_tests_<label>.
function(zelt_test_needs labels)
  set(aggregates zelt_tests)
  foreach(label IN LISTS labels)
    list(APPEND aggregates zelt_tests_${label})
  endforeach()
  foreach(aggregate IN LISTS aggregates)
    if(NOT TARGET ${aggregate})
      add_custom_target(${aggregate})
    endif()
    add_dependencies(${aggregate} ${ARGN})
  endforeach()
endfunction()

function(_zelt_test_pch name)
  set(holder zelt_test_pch)
  if(NOT TARGET ${holder})
    set(anchor ${CMAKE_BINARY_DIR}/${holder}.cc)
    if(NOT EXISTS ${anchor})
      file(WRITE ${anchor} "// The precompiled test headers are made with this file.\n")
    endif()
    add_library(${holder} OBJECT ${anchor})
    target_link_libraries(${holder} PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(${holder} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    target_compile_options(${holder} PRIVATE -fPIC)
  endif()
  target_compile_options(${name} PRIVATE -fPIC)
  target_precompile_headers(${name} REUSE_FROM ${holder})
endfunction()

function(zelt_test name)
  if(NOT ZELT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "MAIN" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_MAIN)
    set(T_MAIN zelt_test_main)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(NOT ZELT_TESTS_IN_ALL)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELT_TEST_TARGETS ${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock
                        ${T_MAIN})
  zelt_test_needs("${T_LABELS}" ${name})
  if(ZELT_TEST_PCH)
    _zelt_test_pch(${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT 300)
  # The labels are a list, which the PROPERTIES above cannot carry: a second
  # label would be read as a property name and whatever follows it lost.
  # They are set once the discovered tests are known.
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()

# zelt_exports_test(<name> LIBRARY <target> EXPORTS <symbols...>)
#
# A test that holds a shared library to exactly the listed dynamic symbols:
# a symbol that leaks from the insides or an export that goes missing both
# fail it.
function(zelt_exports_test name)
  if(NOT ZELT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(X "" "LIBRARY" "EXPORTS" ${ARGN})
  list(SORT X_EXPORTS)
  string(REPLACE ";" " " expected "${X_EXPORTS}")
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${X_LIBRARY}>
            "-DEXPECTED=${expected}"
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckExports.cmake)
  set_tests_properties(${name} PROPERTIES LABELS unit)
  zelt_test_needs(unit ${X_LIBRARY})
endfunction()

# zelt_header_root(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...
#                  [EXCLUDE <folder>...])
#
# Gives <target> an include folder in which only the listed source folders
# appear, under their usual names ("boxlink/zip/zip_file.h"): a folder of
# symbolic links in the build tree. A target sees the folders of its own
# root and of the roots of the targets it links, nothing else, so a header
# of a layer above it or beside it does not resolve and the include fails
# to compile.
#
# A folder whose subfolders belong to other targets (desktop/qt below
# desktop) names them after EXCLUDE: the folder is then made of links to
# each of its entries but those, and the configuration runs again when an
# entry is added to or removed from it.
function(zelt_header_root target scope)
  cmake_parse_arguments(R "" "" "EXCLUDE" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(folder IN LISTS R_UNPARSED_ARGUMENTS)
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "zelt_header_root(${target}): no folder ${folder}")
    endif()
    _zelt_header_link(${root} ${folder} "${R_EXCLUDE}")
  endforeach()
  # For scripts/layers (cmake/ZeltLayers.cmake).
  set_property(TARGET ${target} APPEND PROPERTY ZELT_HEADER_FOLDERS ${R_UNPARSED_ARGUMENTS})
  set_property(TARGET ${target} APPEND PROPERTY ZELT_HEADER_EXCLUDED ${R_EXCLUDE})
  foreach(folder IN LISTS R_EXCLUDE)
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "zelt_header_root(${target}): no folder ${folder} to exclude")
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# Links <root>/<path> to the source tree's <path>, or, when an excluded
# folder lies below <path>, makes <root>/<path> a folder of links to the
# entries of <path> that are not excluded.
function(_zelt_header_link root path excluded)
  set(link ${root}/${path})
  set(source ${CMAKE_SOURCE_DIR}/${path})
  set(split FALSE)
  foreach(folder IN LISTS excluded)
    string(FIND "${folder}/" "${path}/" at)
    if(at EQUAL 0)
      set(split TRUE)
    endif()
  endforeach()
  if(NOT split)
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} points_to)
      if(NOT points_to STREQUAL source)
        file(REMOVE ${link})
      endif()
    elseif(IS_DIRECTORY ${link})
      _zelt_header_unlink_folder(${link})
    endif()
    if(NOT IS_SYMLINK ${link})
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${source} ${link} SYMBOLIC)
    endif()
    return()
  endif()
  if(IS_SYMLINK ${link})
    file(REMOVE ${link})
  endif()
  file(MAKE_DIRECTORY ${link})
  # The folder's entries as they are now. A link the folder no longer needs
  # (an entry gone, or excluded since) is removed first.
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${source} ${source}/*)
  file(GLOB made LIST_DIRECTORIES true RELATIVE ${link} ${link}/*)
  foreach(entry IN LISTS made)
    if(NOT entry IN_LIST entries OR "${path}/${entry}" IN_LIST excluded)
      if(IS_SYMLINK ${link}/${entry})
        file(REMOVE ${link}/${entry})
      else()
        _zelt_header_unlink_folder(${link}/${entry})
      endif()
    endif()
  endforeach()
  foreach(entry IN LISTS entries)
    if(NOT "${path}/${entry}" IN_LIST excluded)
      _zelt_header_link(${root} ${path}/${entry} "${excluded}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# Removes a folder that _zelt_header_link made: its links, never what they
# point to.
function(_zelt_header_unlink_folder folder)
  file(GLOB made LIST_DIRECTORIES true ${folder}/*)
  foreach(entry IN LISTS made)
    if(IS_SYMLINK ${entry})
      file(REMOVE ${entry})
    elseif(IS_DIRECTORY ${entry})
      _zelt_header_unlink_folder(${entry})
    endif()
  endforeach()
  file(REMOVE_RECURSE ${folder})  # empty folders by now
endfunction()
