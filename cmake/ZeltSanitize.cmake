# Sanitizer builds. scripts/test makes two of them with clang, beside the
# normal build (docs/testing.md):
#
#   -DZELT_SANITIZE=address   AddressSanitizer and UndefinedBehaviorSanitizer
#                             (ON means the same); every test runs there
#   -DZELT_SANITIZE=thread    ThreadSanitizer; the tests labelled "threaded"
#                             run there (target zelt_tests_threaded)
#
# Such a tree exists to run tests, so it keeps only line tables (-g1): a
# sanitizer's report names file and line of every frame with them, and full
# debug information costs a tenth to a third more compile time. ThreadSanitizer
# is meant to run optimised (-O1); AddressSanitizer's tree stays at the build
# type's level (Debug: -O0), which compiles in half the time of -O1.
set(ZELT_SANITIZE OFF CACHE STRING
    "Sanitizers of the build: OFF, address (ASan and UBSan; ON is the same) or thread (TSan)")
set_property(CACHE ZELT_SANITIZE PROPERTY STRINGS OFF address thread)

set(ZELT_SANITIZER)
if(ZELT_SANITIZE STREQUAL "thread")
  set(ZELT_SANITIZER thread)
  add_compile_options(-fsanitize=thread -O1 -g1)
  add_link_options(-fsanitize=thread)
elseif(ZELT_SANITIZE MATCHES "^(address|ON|on|1|YES|yes|TRUE|true)$")
  set(ZELT_SANITIZER address)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -g1)
  add_link_options(-fsanitize=address,undefined)
elseif(ZELT_SANITIZE)
  message(FATAL_ERROR "ZELT_SANITIZE=${ZELT_SANITIZE}: address or thread")
endif()

# What the sanitizers' run-time libraries are told. ZELT_TEST_ENVIRONMENT
# is set for every test that ctest runs in the tree (unless the caller's
# environment already has that variable), so that ctest there runs as
# scripts/test does; it reaches the programs the tests start.
# ZELT_TOOL_ENVIRONMENT is for our programs that the build itself runs (the
# picture tool). A report fails the test: ASan and UBSan stop the program,
# ThreadSanitizer makes its exit status 66. The reports name file and line
# with llvm-symbolizer, which comes with clang, or else addr2line.
get_filename_component(_zelt_compiler_dir "${CMAKE_CXX_COMPILER}" REALPATH)
get_filename_component(_zelt_compiler_dir "${_zelt_compiler_dir}" DIRECTORY)
find_program(ZELT_LLVM_SYMBOLIZER llvm-symbolizer HINTS ${_zelt_compiler_dir})
if(ZELT_LLVM_SYMBOLIZER)
  set(_zelt_symbolizer "external_symbolizer_path=${ZELT_LLVM_SYMBOLIZER}")
else()
  set(_zelt_symbolizer "allow_addr2line=1")
endif()
# Races inside libraries we do not build (ThreadSanitizer sees their
# threads but not their memory accesses), each with its reason.
set(ZELT_TSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/cmake/tsan-suppressions.txt)

set(ZELT_TEST_ENVIRONMENT)
set(ZELT_TOOL_ENVIRONMENT ASAN_OPTIONS=detect_leaks=0)
if(ZELT_SANITIZER STREQUAL "address")
  set(ZELT_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:${_zelt_symbolizer}"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${_zelt_symbolizer}")
elseif(ZELT_SANITIZER STREQUAL "thread")
  set(ZELT_TEST_ENVIRONMENT
    "TSAN_OPTIONS=second_deadlock_stack=1:suppressions=${ZELT_TSAN_SUPPRESSIONS}:${_zelt_symbolizer}")
  list(APPEND ZELT_TOOL_ENVIRONMENT
    "TSAN_OPTIONS=suppressions=${ZELT_TSAN_SUPPRESSIONS}:${_zelt_symbolizer}")
endif()

if(ZELT_TEST_ENVIRONMENT)
  set(_zelt_env_file ${CMAKE_BINARY_DIR}/sanitizer_environment.cmake)
  set(_zelt_env_text "# Written by cmake/ZeltSanitize.cmake; read by ctest.\n")
  foreach(assignment IN LISTS ZELT_TEST_ENVIRONMENT)
    string(FIND "${assignment}" "=" at)
    string(SUBSTRING "${assignment}" 0 ${at} variable)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${assignment}" ${at} -1 value)
    string(APPEND _zelt_env_text
      "if(NOT DEFINED ENV{${variable}})\n  set(ENV{${variable}} \"${value}\")\nendif()\n")
  endforeach()
  file(WRITE ${_zelt_env_file} "${_zelt_env_text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_zelt_env_file})
endif()
# clang links a sanitizer's run-time library into programs only and leaves
# its symbols open in shared libraries, to be found in the program that
# loads them; libFuzzer's run time (ZeltFuzz.cmake) is linked the same way.
# Such a tree cannot hold shared libraries to resolving every symbol at
# link time (-Wl,--no-undefined): the top CMakeLists.txt calls
# zelt_relax_shared_libraries once every target exists, which takes that
# option off them. The normal build keeps it.
function(zelt_relax_shared_libraries dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(options ${t} LINK_OPTIONS)
      if(options)
        list(REMOVE_ITEM options -Wl,--no-undefined)
        set_target_properties(${t} PROPERTIES LINK_OPTIONS "${options}")
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zelt_relax_shared_libraries(${sub})
  endforeach()
endfunction()
