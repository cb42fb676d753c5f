# cmake -DPROBES=<file> -DCXX=<compiler> -DSOURCE_DIR=<dir> -DWORK_DIR=<dir>
#       -P CheckLayerIncludes.cmake
#
# Runs the include probes of one target (cmake/ZeltLayers.cmake,
# zelt_layer_includes_test): its own header must compile, every blocked
# header must fail as not found.
include(${PROBES})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(flags -std=c++20 -fsyntax-only)
foreach(folder IN LISTS INCLUDES)
  list(APPEND flags -I${folder})
endforeach()
foreach(definition IN LISTS DEFINITIONS)
  list(APPEND flags -D${definition})
endforeach()

# Compiles "#include "<header>"" alone; sets <ok> and <output>.
function(probe header ok output)
  string(MAKE_C_IDENTIFIER ${header} name)
  set(source ${WORK_DIR}/${name}.cc)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} ${flags} ${source}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0)
    set(${ok} TRUE PARENT_SCOPE)
  else()
    set(${ok} FALSE PARENT_SCOPE)
  endif()
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

set(failures "")
probe(${SEES} ok out)
if(ok)
  message(STATUS "sees    ${SEES}")
else()
  string(APPEND failures "its own header ${SEES} does not compile:\n${out}\n")
endif()
foreach(header IN LISTS BLOCKS)
  if(NOT EXISTS ${SOURCE_DIR}/${header})
    string(APPEND failures "${header} is not in the tree: the probe proves nothing\n")
    continue()
  endif()
  probe(${header} ok out)
  # gcc says "<header>: No such file or directory", clang "'<header>' file
  # not found".
  string(FIND "${out}" "${header}: No such file or directory" gcc_not_found)
  string(FIND "${out}" "'${header}' file not found" clang_not_found)
  if(ok)
    string(APPEND failures "${header} compiles: the layer sees it\n")
  elseif(gcc_not_found EQUAL -1 AND clang_not_found EQUAL -1)
    string(APPEND failures "${header} fails for another reason than not being found:\n${out}\n")
  else()
    message(STATUS "blocks  ${header}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
