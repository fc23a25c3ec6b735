# Installing the program and building its Debian package.
#   cmake --install build [--prefix DIR]     (DESTDIR is honoured)
#   cpack -G DEB (in the build folder)       builds pembit_<version>_<arch>.deb
include(GNUInstallDirs)

option(INSTALL_VI_LINKS "Also install vi and view links to the program" OFF)

# Installing and packaging need only the program and its manual, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The program runs from the build folder as build/vi; installed it is
# "pembit", the same program under its own name (a target of its own, so
# that installing can strip it), and the read-only name is a link beside it.
add_executable(pembit_program ${PROJECT_SOURCE_DIR}/src/cmd/vi/main.cpp)
set_target_properties(pembit_program PROPERTIES OUTPUT_NAME pembit
                                                RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/install-bin)
target_link_libraries(pembit_program PRIVATE vi_run)
pembit_warnings(pembit_program)
install(TARGETS pembit_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(_links pembit-view)
if(INSTALL_VI_LINKS)
  list(APPEND _links vi view)
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
foreach(link IN LISTS _links)
  set(target pembit)
  if(link STREQUAL "view")
    set(target pembit-view)
  endif()
  # The link is made in the build folder and installed as a link (relative, so
  # it holds under any DESTDIR and prefix).
  file(CREATE_LINK ${target} ${CMAKE_BINARY_DIR}/install-links/${link} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install-links/${link} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The manual page carries the version; Debian wants it compressed, and
# reproducibly (-n: no name or time stamp in the gzip header).
configure_file(${PROJECT_SOURCE_DIR}/doc/pembit.1 ${CMAKE_BINARY_DIR}/man/pembit.1 @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/pembit.1.gz
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_BINARY_DIR}/man/pembit.1 > ${CMAKE_BINARY_DIR}/man/pembit.1.gz
  DEPENDS ${CMAKE_BINARY_DIR}/man/pembit.1 VERBATIM)
add_custom_target(manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/man/pembit.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/man/pembit.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Each installed name has its manual: the others are links to it.
foreach(link IN LISTS _links)
  file(CREATE_LINK pembit.1.gz ${CMAKE_BINARY_DIR}/install-links/${link}.1.gz SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install-links/${link}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package's documentation folder: the README, and the copyright and
# changelog that a Debian package carries.
set(_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/pembit)
configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/changelog ${CMAKE_BINARY_DIR}/deb/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/deb/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_BINARY_DIR}/deb/changelog > ${CMAKE_BINARY_DIR}/deb/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/deb/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/deb/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/deb/copyright
  DESTINATION ${_docdir})
install(FILES ${CMAKE_BINARY_DIR}/deb/changelog.gz DESTINATION ${_docdir})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pembit)
set(CPACK_PACKAGE_VENDOR "Pembit developers")
set(CPACK_PACKAGE_CONTACT "Pembit developers <dev@pembit.dev>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small modal text editor for character terminals")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Pembit is operated with vi's normal-mode commands and the ex line language,\n\
and is started the way POSIX vi is. It edits its files in turn, keeps any\n\
file's bytes through a read and a write, has undo and redo of 1000 commands,\n\
registers, recovery copies of unwritten changes, and runs shell commands on a\n\
console drawn inside the editor.")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://pembit.dev")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/deb/postinst ${PROJECT_SOURCE_DIR}/packaging/deb/prerm)
include(CPack)
