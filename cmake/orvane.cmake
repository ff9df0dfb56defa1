# Each engine module is an object library orvane_<name> that names the modules it
# depends on; the static library `orvane` is made of all of them. Module tests link
# only the modules they need. The front ends declare their layer with
# orvane_front_end, and tests/layers checks every include of src/ against these.

# HEADERS names the outside libraries whose headers the module includes (zlib, cli11,
# json), for the include check.
function(orvane_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;HEADERS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    file(GLOB psrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*.cpp)
  else()
    file(GLOB psrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/posix/*.cpp)
  endif()
  if(NOT srcs AND NOT psrcs)
    message(FATAL_ERROR "The module ${name} has no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(orvane_${name} OBJECT ${srcs} ${psrcs})
  # A module's files compile as one: they share most of their headers and templates.
  # Names of their own in two files of a module must therefore differ.
  set_target_properties(orvane_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  orvane_own_headers(orvane_${name} ${name})
  foreach(d IN LISTS M_DEPS)
    target_link_libraries(orvane_${name} PUBLIC orvane_${d})
  endforeach()
  if(M_LIBS)
    target_link_libraries(orvane_${name} PUBLIC ${M_LIBS})
  endif()
  set_property(GLOBAL PROPERTY ORVANE_DEPS_${name} ${M_DEPS})
  set_property(GLOBAL PROPERTY ORVANE_HEADERS_${name} ${M_HEADERS})
  set_property(GLOBAL APPEND PROPERTY ORVANE_MODULES ${name})
endfunction()

# The headers of the module name (in src/<name with "_" as "/">) as the include folder
# of target and of whatever links it: a folder of its own that holds just a link to
# the module's folder, so that a module sees the headers of the modules it depends on
# and no others, and an include that breaks the layers fails to compile.
function(orvane_own_headers target name)
  string(REPLACE "_" "/" folder ${name})
  set(stage ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(parent ${stage}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${stage}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${stage}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${stage})
endfunction()

# A program's folder under src/ and the modules it may use.
function(orvane_front_end name)
  cmake_parse_arguments(F "" "" "DEPS;HEADERS" ${ARGN})
  set_property(GLOBAL PROPERTY ORVANE_DEPS_${name} ${F_DEPS})
  set_property(GLOBAL PROPERTY ORVANE_HEADERS_${name} ${F_HEADERS})
  set_property(GLOBAL APPEND PROPERTY ORVANE_FRONT_ENDS ${name})
endfunction()

# One line per module and front end: its name, the modules it depends on directly
# (the only ones it may include) and lib=NAME for each outside library it includes.
function(orvane_write_layers file)
  get_property(mods GLOBAL PROPERTY ORVANE_MODULES)
  get_property(fronts GLOBAL PROPERTY ORVANE_FRONT_ENDS)
  set(text "")
  foreach(m IN LISTS mods fronts)
    get_property(deps GLOBAL PROPERTY ORVANE_DEPS_${m})
    get_property(headers GLOBAL PROPERTY ORVANE_HEADERS_${m})
    list(TRANSFORM headers PREPEND "lib=")
    list(JOIN deps " " deps)
    list(JOIN headers " " headers)
    string(APPEND text "${m} ${deps} ${headers}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

# The module names needed by the given modules, dependencies included.
function(orvane_closure out)
  set(result "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue m)
    if(NOT m IN_LIST result)
      list(APPEND result ${m})
      get_property(d GLOBAL PROPERTY ORVANE_DEPS_${m})
      list(APPEND queue ${d})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(orvane_link_modules target)
  orvane_closure(mods ${ARGN})
  foreach(m IN LISTS mods)
    target_link_libraries(${target} PRIVATE orvane_${m})
  endforeach()
endfunction()
