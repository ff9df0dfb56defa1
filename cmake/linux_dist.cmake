# make linux-dist: the Debian package of both programs, made by CPack from the install
# rules below: the programs, the desktop entry and icon (the desktop's menu, and
# "Open with" for archives and package files), the manual page of orvane-dlc made from
# its --help, the README and the licences. Its dependencies are the Debian packages
# of the shared libraries it links (dpkg-shlibdeps finds them: Qt 6, zlib, libarchive),
# and Qt's platform plugins, which Qt loads at run time.
include(GNUInstallDirs)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/orvane-dlc-manager)

install(TARGETS orvane-dlc-manager orvane-dlc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/linux/orvane-dlc-manager.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/linux/orvane-dlc-manager.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

set(man_page ${PROJECT_BINARY_DIR}/man/orvane-dlc.1)
add_custom_command(OUTPUT ${man_page}.gz
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:orvane-dlc> -DOUT=${man_page}
          "-DVERSION=${ORVANE_DISPLAY_VERSION}" -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
  COMMAND gzip -9nf ${man_page}
  DEPENDS orvane-dlc ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
  COMMENT "The manual page of orvane-dlc, from its --help"
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${man_page}.gz)
install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence of the program, then those of the header-only libraries compiled into
# it (CLI11, nlohmann/json), in the one copyright file Debian's policy asks for.
set(copyright ${PROJECT_BINARY_DIR}/dist-linux/copyright)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE text)
set(text "Orvane DLC Manager\n\n${text}")
foreach(part "CLI11:libcli11-dev" "nlohmann/json:nlohmann-json3-dev")
  string(REPLACE ":" ";" part ${part})
  list(GET part 0 library)
  list(GET part 1 package)
  set(file /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: the licence of ${library} (package ${package})")
  endif()
  file(READ ${file} licence)
  string(APPEND text "\n\n${library}, compiled into the programs (from ${file}):\n\n${licence}")
endforeach()
file(WRITE ${copyright} "${text}")
install(FILES ${copyright} DESTINATION ${doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane-dlc-manager)
set(CPACK_PACKAGE_VENDOR "The Orvane DLC Manager developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "installs and removes downloadable-content packages in a game folder")
# The long description; CPack puts the summary before it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "orvane-dlc-manager is the window program: the pending and installed packages,
install and removal, adding a package from its folder or from the archive it
was downloaded as (zip, 7z, rar, tar), and the character sorter.
orvane-dlc does the same from the command line.")
# "2.5 Beta" is 2.5.0~beta: it sorts before the 2.5.0 that follows it.
string(REGEX REPLACE "^[0-9.]+ ?" "" pre "${ORVANE_DISPLAY_VERSION}")
string(TOLOWER "${pre}" pre)
string(REPLACE " " "" pre "${pre}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(pre)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}~${pre})
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Orvane DLC Manager developers <maintainers@orvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/cpack)
include(CPack)
