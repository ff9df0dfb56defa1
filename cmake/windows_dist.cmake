cmake_minimum_required(VERSION 3.25)
# The zip for players: both programs (stripped), the players' README with CR LF line
# ends, and the licence when the repository has one, in one folder.
# Usage: cmake -DSOURCE_DIR=<repo> -DBINARY_DIR=<build> -DVERSION=<x.y.z> -DSTRIP=<strip>
#          -DPROGRAMS="<exe>;<exe>" -P windows_dist.cmake
set(name orvane-dlc-manager-${VERSION}-windows)
set(stage ${BINARY_DIR}/dist/${name})
set(zip ${BINARY_DIR}/${name}.zip)
file(REMOVE_RECURSE ${BINARY_DIR}/dist)
file(REMOVE ${zip})
file(MAKE_DIRECTORY ${stage})

foreach(program IN LISTS PROGRAMS)
  get_filename_component(base ${program} NAME)
  execute_process(COMMAND ${STRIP} -o ${stage}/${base} ${program} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not strip ${program}")
  endif()
endforeach()

set(PROJECT_VERSION ${VERSION})
file(READ ${SOURCE_DIR}/dist/windows/README.txt text)
string(CONFIGURE "${text}" text @ONLY)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${stage}/README.txt "${text}")
foreach(licence LICENSE LICENSE.txt LICENSE.md COPYING)
  if(EXISTS ${SOURCE_DIR}/${licence})
    file(READ ${SOURCE_DIR}/${licence} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${stage}/LICENSE.txt "${text}")
    break()
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${name}
                WORKING_DIRECTORY ${BINARY_DIR}/dist RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${zip}")
endif()
message(STATUS "players' zip: ${zip}")
