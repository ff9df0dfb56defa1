cmake_minimum_required(VERSION 3.25)
# Fails when a source file under src/ includes a header of a module that its module
# does not depend on directly, an OS header outside src/platform and the Win32 shell,
# a toolkit header outside the Qt shell, or when a file lies in no module.
# Usage: cmake -DSOURCE_DIR=<src> -DLAYERS=<file> -P check_layers.cmake
# LAYERS holds one line per module: the module, then the modules it depends on
# directly; "lib=NAME" words name the outside libraries whose headers it may include.
# A folder's module is the longest run of its leading folders that, joined by "_",
# names a module: src/shell/qt/ is shell_qt, src/platform/win32/ is platform.
#
# Project headers are found however they are written: "module/x.h", <module/x.h>,
# "../module/x.h" or "x.h" beside the file. Every other header in angle brackets
# must be one of the C++ standard library's, unless the module may use the OS
# (any header) or the toolkit (Qt's), or names the outside library it comes from.
file(STRINGS ${LAYERS} lines)
set(modules "")
foreach(line IN LISTS lines)
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words module)
  set(allowed_${module} "")
  set(libs_${module} "")
  foreach(word IN LISTS words)
    if(word MATCHES "^lib=(.+)$")
      list(APPEND libs_${module} ${CMAKE_MATCH_1})
    else()
      list(APPEND allowed_${module} ${word})
    endif()
  endforeach()
  list(APPEND modules ${module})
endforeach()

# The module of path (a file under src/), or "" when its folders name none.
function(module_of path out)
  string(REGEX MATCHALL "[^/]+" parts "${path}")
  list(POP_BACK parts)
  set(found "")
  set(name "")
  foreach(part IN LISTS parts)
    if(name STREQUAL "")
      set(name ${part})
    else()
      set(name "${name}_${part}")
    endif()
    if(name IN_LIST modules)
      set(found ${name})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The C++ standard library's headers, C's among them in their <cname> form.
set(std_headers
  algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno cfenv cfloat
  charconv chrono cinttypes ciso646 climits clocale cmath codecvt compare complex concepts
  condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
  ctime cuchar cwchar cwctype deque exception execution expected filesystem format
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
  iterator latch limits list locale map memory memory_resource mutex new numbers numeric
  optional ostream queue random ranges ratio regex scoped_allocator semaphore set
  shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
  string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version)
# Where each outside library's headers are: lib=NAME in LAYERS allows them.
set(lib_zlib_headers "zlib\\.h|zconf\\.h")
set(lib_cli11_headers "CLI/.*")
set(lib_json_headers "nlohmann/.*")
set(lib_libarchive_headers "archive\\.h|archive_entry\\.h")
set(os_modules platform shell_win32)
set(toolkit_modules shell_qt)
set(toolkit_headers "Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*|q[a-z0-9_]*\\.h")

set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# path with "." and ".." resolved; "" when it leaves the tree.
function(normalized path out)
  string(REGEX MATCHALL "[^/]+" parts "${path}")
  set(result "")
  foreach(part IN LISTS parts)
    if(part STREQUAL ".")
      continue()
    elseif(part STREQUAL "..")
      list(LENGTH result n)
      if(n EQUAL 0)
        set(${out} "" PARENT_SCOPE)
        return()
      endif()
      list(POP_BACK result)
    else()
      list(APPEND result ${part})
    endif()
  endforeach()
  list(JOIN result "/" joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.hpp
     ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.cc ${SOURCE_DIR}/*.c)
list(SORT sources)
foreach(source IN LISTS sources)
  module_of("${source}" module)
  if(module STREQUAL "")
    if(source MATCHES "^([^/]+)/")
      fail("${source}: the folder ${CMAKE_MATCH_1} is no module of the build")
    else()
      fail("${source}: a file at the root of src/ belongs to no module")
    endif()
    continue()
  endif()
  get_filename_component(here "${source}" DIRECTORY)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(include IN LISTS includes)
    if(NOT include MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(quoted ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    # Which file of the tree the name means, as the compiler would look: beside the
    # file first for quotes, then from src/.
    set(project "")
    normalized("${name}" rooted)
    if(quoted STREQUAL "\"")
      normalized("${here}/${name}" beside)
      if(NOT beside STREQUAL "" AND EXISTS ${SOURCE_DIR}/${beside})
        set(project ${beside})
      elseif(NOT rooted STREQUAL "" AND EXISTS ${SOURCE_DIR}/${rooted})
        set(project ${rooted})
      elseif(name MATCHES "^\\.\\.?/")
        if(beside STREQUAL "")
          fail("${source}: includes \"${name}\", which leaves src/")
          continue()
        endif()
        set(project ${beside})
      elseif(name MATCHES "/")
        set(project ${rooted})  # a header of the tree that is not there (yet)
      endif()
    elseif(NOT rooted STREQUAL "")
      module_of("${rooted}" owner)
      if(EXISTS ${SOURCE_DIR}/${rooted} OR NOT owner STREQUAL "")
        set(project ${rooted})
      endif()
    endif()

    if(NOT project STREQUAL "")
      module_of("${project}" target)
      if(target STREQUAL "")
        string(REGEX MATCH "^[^/]+" target "${project}")
      endif()
      if(NOT target STREQUAL module AND NOT target IN_LIST allowed_${module})
        fail("${source}: includes ${project}, but ${module} does not depend on ${target}")
      endif()
      continue()
    endif()

    if(quoted STREQUAL "\"")
      fail("${source}: includes \"${name}\", which is no file of src/")
      continue()
    endif()
    if(name IN_LIST std_headers)
      continue()
    endif()
    set(from_lib FALSE)
    foreach(lib IN LISTS libs_${module})
      if(DEFINED lib_${lib}_headers AND name MATCHES "^(${lib_${lib}_headers})$")
        set(from_lib TRUE)
      endif()
    endforeach()
    if(from_lib)
      continue()
    endif()
    if(name MATCHES "^(${toolkit_headers})$")
      if(NOT module IN_LIST toolkit_modules)
        fail("${source}: the toolkit header <${name}> belongs in src/shell/qt")
      endif()
    elseif(NOT module IN_LIST os_modules)
      fail("${source}: the OS header <${name}> belongs in src/platform")
    endif()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) break the layers")
endif()
list(LENGTH sources count)
message(STATUS "layers: ${count} files follow their modules' dependencies")
