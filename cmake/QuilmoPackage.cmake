# The installed suite and its Debian package (`cmake --install`, `./quilmo package`).
# Programs, the stand-in screen reader and their data files go into one folder
# (QUILMO_INSTALL_BIN); each program gets a command of its own name on PATH, which
# starts it beside the stand-in as scripts/run-program does, and a desktop entry
# in the menu, both from packaging/programs.tsv.

set(QUILMO_PACKAGE_VERSION 1.0.0)
set(package_dir ${PROJECT_BINARY_DIR}/package)

# What an install needs built: the programs and what they start, not the tests.
# The install itself builds nothing, so a package is made from a tree built this far.
get_property(installed_targets GLOBAL PROPERTY QUILMO_INSTALLED_TARGETS)
add_custom_target(installable DEPENDS ${installed_targets})
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/run-program DESTINATION ${QUILMO_INSTALL_BIN})
install(FILES ${PROJECT_BINARY_DIR}/bin/programs.txt DESTINATION ${QUILMO_INSTALL_BIN})

# Every program a user starts has its line; a program without one stops the configure.
get_property(suite_programs GLOBAL PROPERTY QUILMO_SUITE_PROGRAMS)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/programs.tsv entry_lines REGEX "^[^#]")
set(described)
foreach(line IN LISTS entry_lines)
  if(NOT line MATCHES "^([A-Za-z]+)\t([^\t]+)\t([^\t]+)$")
    message(FATAL_ERROR "packaging/programs.tsv: \"${line}\" needs a program, a comment and categories")
  endif()
  set(program "${CMAKE_MATCH_1}")
  set(comment "${CMAKE_MATCH_2}")
  set(categories "${CMAKE_MATCH_3}")
  if(NOT program IN_LIST suite_programs)
    message(FATAL_ERROR "packaging/programs.tsv names ${program}, which is not a program of the suite")
  endif()
  list(APPEND described ${program})
  string(TOLOWER ${program} lower)
  string(REGEX REPLACE "^quilmo" "" lower ${lower})
  file(CONFIGURE OUTPUT ${package_dir}/bin/${program} @ONLY CONTENT [=[#!/bin/sh
# Starts @program@ beside the stand-in screen reader.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../@QUILMO_INSTALL_BIN@/run-program" "$here/../@QUILMO_INSTALL_BIN@/@program@" "$@"
]=])
  file(CONFIGURE OUTPUT ${package_dir}/applications/quilmo-${lower}.desktop @ONLY CONTENT [=[[Desktop Entry]
Type=Application
Name=@program@
Comment=@comment@
Exec=@program@
Terminal=false
Categories=@categories@
]=])
  install(PROGRAMS ${package_dir}/bin/${program} DESTINATION bin)
  install(FILES ${package_dir}/applications/quilmo-${lower}.desktop DESTINATION share/applications)
endforeach()
foreach(program IN LISTS suite_programs)
  if(NOT program IN_LIST described)
    message(FATAL_ERROR "${program} has no line in packaging/programs.tsv")
  endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/quilmo)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  execute_process(COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog
    OUTPUT_FILE ${package_dir}/changelog.gz)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
  install(FILES ${package_dir}/changelog.gz DESTINATION share/doc/quilmo)
endif()

# What the programs start or read at run time, beyond the libraries dpkg-shlibdeps
# finds: the packages marked "run time" in scripts/packages.txt.
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/packages.txt run_time_lines REGEX "#[ ]*run time")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/packages.txt)
set(run_time)
foreach(line IN LISTS run_time_lines)
  string(REGEX REPLACE "[ ]*#.*$" "" name "${line}")
  string(STRIP "${name}" name)
  if(name)
    list(APPEND run_time ${name})
  endif()
endforeach()
list(JOIN run_time ", " run_time_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quilmo)
set(CPACK_PACKAGE_VERSION ${QUILMO_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quilmo developers")
set(CPACK_PACKAGE_CONTACT "The Quilmo developers <developers@quilmo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-first desktop programs for screen-reader users")
set(CPACK_PACKAGE_DESCRIPTION [=[Twenty-five programs for blind people who work with a screen reader: a
media centre, a Mastodon and Bluesky client, a word processor, a diary, notes,
text snippets, a file manager, a database manager, shortcuts, contacts, two
launch menus, a spell checker, tools on cloud AI services and desktop
utilities. Every control has an accessible name, every change is spoken and
every command is on the keyboard. The programs run beside the suite's stand-in
screen reader.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${run_time_depends}")
# Wanted but not needed: the office suite opens Word documents, pkexec lets the
# app remover uninstall as root.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer-nogui, pkexec")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
include(CPack)
