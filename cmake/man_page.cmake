cmake_minimum_required(VERSION 3.25)
# The manual page of orvane-dlc, made from its own --help: the program's help, then
# each command's, as they print it.
# Usage: cmake -DPROGRAM=<orvane-dlc> -DOUT=<orvane-dlc.1> -DVERSION=<"2.5 Beta"> -P man_page.cmake

function(help out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ORVANE_GAME ${PROGRAM} ${ARGN} --help
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text as roff shows it verbatim: backslashes escaped, no line read as a request.
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help(main)
string(REGEX MATCH "\nSubcommands:\n(.*)" listing "${main}")
string(REGEX MATCHALL "\n  ([a-z]+) " entries "\n${CMAKE_MATCH_1}")
set(commands "")
foreach(entry IN LISTS entries)
  string(STRIP "${entry}" command)
  list(APPEND commands ${command})
endforeach()
if(NOT commands)
  message(FATAL_ERROR "no commands in the help of ${PROGRAM}")
endif()
string(REGEX MATCH "^[^\n]*" summary "${main}")

# CMake takes SOURCE_DATE_EPOCH for the date when it is set (reproducible builds).
string(TIMESTAMP date "%Y-%m-%d" UTC)
roff(summary_roff "${summary}")
roff(main_roff "${main}")
set(page ".TH ORVANE-DLC 1 \"${date}\" \"orvane-dlc ${VERSION}\" \"User Commands\"
.SH NAME
orvane-dlc \\- ${summary_roff}
.SH SYNOPSIS
.B orvane-dlc
[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]
.SH DESCRIPTION
.nf
${main_roff}.fi
.SH COMMANDS
")
foreach(command IN LISTS commands)
  help(text ${command})
  roff(text "${text}")
  string(APPEND page ".SS ${command}\n.nf\n${text}.fi\n")
endforeach()
string(APPEND page ".SH SEE ALSO
orvane-dlc-manager, the window program over the same game folders.
")
file(WRITE ${OUT} "${page}")
