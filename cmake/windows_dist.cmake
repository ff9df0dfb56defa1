cmake_minimum_required(VERSION 3.25)
# The zip for players. Its root is what goes into the game's data folder: both
# programs (stripped), dlc/tools/bspatch.exe with a note of its sources, the
# players' README and this project's licence with CR LF line ends, and in licences/
# the licence texts of everything linked into the three programs.
# Usage: cmake -DSOURCE_DIR=<repo> -DBINARY_DIR=<build> -DVERSION=<x.y.z>
#          -DDISPLAY_VERSION=<"2.5 Beta"> -DSLUG=<2.5-beta> -DSTRIP=<strip>
#          -DPROGRAMS="<exe>;<exe>" -DBSPATCH=<bspatch.exe> -DBSPATCH_SOURCES=<folder>
#          -DLIBARCHIVE_LICENCES=<folder> -P windows_dist.cmake
set(name orvane-dlc-manager-${SLUG}-windows)
set(stage ${BINARY_DIR}/dist/${name})
set(zip ${BINARY_DIR}/${name}.zip)
file(REMOVE_RECURSE ${BINARY_DIR}/dist)
file(GLOB old_zips ${BINARY_DIR}/orvane-dlc-manager-*-windows.zip)
if(old_zips)
  file(REMOVE ${old_zips})
endif()
file(MAKE_DIRECTORY ${stage}/dlc/tools ${stage}/licences)

function(strip_into program folder)
  get_filename_component(base ${program} NAME)
  execute_process(COMMAND ${STRIP} -o ${folder}/${base} ${program} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not strip ${program}")
  endif()
endfunction()

# A text with CR LF line ends, as Notepad shows it.
function(write_crlf file text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${file} "${text}")
endfunction()
function(copy_crlf from to)
  file(READ ${from} text)
  write_crlf(${to} "${text}")
endfunction()

# The first of the files given that exists, or a fatal error naming what is missing.
function(first_existing out what)
  foreach(candidate IN LISTS ARGN)
    if(EXISTS ${candidate})
      set(${out} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  list(JOIN ARGN ", " tried)
  message(FATAL_ERROR "the licence of ${what} is missing (looked for ${tried})")
endfunction()

foreach(program IN LISTS PROGRAMS)
  strip_into(${program} ${stage})
endforeach()
if(NOT EXISTS ${BSPATCH})
  message(FATAL_ERROR "${BSPATCH} is missing (scripts/build-bspatch-windows.sh builds it)")
endif()
strip_into(${BSPATCH} ${stage}/dlc/tools)

# bspatch.exe's sources: Debian's bsdiff and bzip2 source packages, unpacked by
# scripts/build-bspatch-windows.sh; their debian/copyright files are the licences.
foreach(package bsdiff bzip2)
  file(GLOB dirs LIST_DIRECTORIES true ${BSPATCH_SOURCES}/${package}-*)
  set(dir "")
  foreach(d IN LISTS dirs)
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/debian/changelog AND EXISTS ${d}/debian/copyright)
      set(dir ${d})
    endif()
  endforeach()
  if(dir STREQUAL "")
    message(FATAL_ERROR "no unpacked ${package} source with debian/copyright in ${BSPATCH_SOURCES}")
  endif()
  file(STRINGS ${dir}/debian/changelog first LIMIT_COUNT 1)
  if(NOT first MATCHES "^${package} \\(([^)]+)\\)")
    message(FATAL_ERROR "${dir}/debian/changelog does not start with the ${package} version")
  endif()
  set(${package}_version ${CMAKE_MATCH_1})
  copy_crlf(${dir}/debian/copyright ${stage}/licences/${package}.txt)
endforeach()
string(REGEX REPLACE "-[^-]*$" "" bsdiff_upstream ${bsdiff_version})
string(REGEX REPLACE "-[^-]*$" "" bzip2_upstream ${bzip2_version})
write_crlf(${stage}/dlc/tools/bspatch.txt
"bspatch.exe applies the binary patches of [Patch] package lines.

It is built from the Debian source packages bsdiff ${bsdiff_version} (bsdiff
${bsdiff_upstream} by Colin Percival) and bzip2 ${bzip2_version} (bzip2 ${bzip2_upstream}
by Julian Seward), compiled for Windows with mingw-w64 and linked statically. Their
licences are licences\\bsdiff.txt and licences\\bzip2.txt in the game's data folder,
those of the mingw-w64 runtime and GCC's runtime libraries
licences\\mingw-w64-runtime.txt and licences\\gcc-runtime.txt.
The sources: https://sources.debian.org/src/bsdiff/${bsdiff_version}/ and
https://sources.debian.org/src/bzip2/${bzip2_version}/
")

# Linked into the programs: libarchive with liblzma (and bzip2, whose licence is there
# already), from scripts/build-libarchive-windows.sh.
foreach(lib libarchive xz)
  if(NOT EXISTS ${LIBARCHIVE_LICENCES}/${lib}.txt)
    message(FATAL_ERROR "${LIBARCHIVE_LICENCES}/${lib}.txt is missing "
                        "(scripts/build-libarchive-windows.sh copies it)")
  endif()
  copy_crlf(${LIBARCHIVE_LICENCES}/${lib}.txt ${stage}/licences/${lib}.txt)
endforeach()

# Linked into the programs too: zlib, the mingw-w64 runtime, and GCC's runtime libraries
# (libstdc++, libgcc) under the GCC Runtime Library Exception.
first_existing(zlib zlib /usr/share/doc/libz-mingw-w64-dev/copyright
               /usr/share/doc/libz-mingw-w64/copyright /usr/share/doc/zlib1g/copyright)
copy_crlf(${zlib} ${stage}/licences/zlib.txt)
first_existing(mingw "the mingw-w64 runtime" /usr/share/doc/mingw-w64-common/copyright
               /usr/share/doc/mingw-w64-x86-64-dev/copyright)
copy_crlf(${mingw} ${stage}/licences/mingw-w64-runtime.txt)
first_existing(gcc "GCC's runtime libraries" /usr/share/doc/gcc-mingw-w64-base/copyright
               /usr/share/doc/gcc-mingw-w64-x86-64/copyright)
file(READ ${gcc} text)
if(NOT text MATCHES "GCC RUNTIME LIBRARY EXCEPTION")
  message(FATAL_ERROR "${gcc} does not hold the GCC Runtime Library Exception")
endif()
write_crlf(${stage}/licences/gcc-runtime.txt "${text}")
# Compiled into orvane-dlc.exe: the header-only CLI11 and nlohmann/json.
first_existing(cli11 CLI11 /usr/share/doc/libcli11-dev/copyright)
copy_crlf(${cli11} ${stage}/licences/cli11.txt)
first_existing(json nlohmann/json /usr/share/doc/nlohmann-json3-dev/copyright)
copy_crlf(${json} ${stage}/licences/nlohmann-json.txt)

set(PROJECT_VERSION ${VERSION})
set(ORVANE_DISPLAY_VERSION ${DISPLAY_VERSION})
file(READ ${SOURCE_DIR}/dist/windows/README.txt text)
string(CONFIGURE "${text}" text @ONLY)
write_crlf(${stage}/README.txt "${text}")
if(NOT EXISTS ${SOURCE_DIR}/LICENSE)
  message(FATAL_ERROR "${SOURCE_DIR}/LICENSE is missing")
endif()
copy_crlf(${SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt)

# The entries in sorted order, so that unzip lists them the same way each time.
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
list(SORT entries)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip -- ${entries}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${zip}")
endif()
message(STATUS "players' zip: ${zip}")
