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
