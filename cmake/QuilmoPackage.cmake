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

# run_<program>, what `./quilmo run <program>` builds: the program, what every program
# starts beside it (the stand-in, the helpers), and the programs it starts, theirs too.
get_property(support_targets GLOBAL PROPERTY QUILMO_SUPPORT_TARGETS)
get_property(suite_programs GLOBAL PROPERTY QUILMO_SUITE_PROGRAMS)
foreach(program IN LISTS suite_programs)
  set(needed ${program})
  set(pending ${program})
  set(everything OFF)
  while(pending)
    list(POP_FRONT pending current)
    get_property(starts GLOBAL PROPERTY QUILMO_STARTS_${current})
    foreach(started IN LISTS starts)
      if(started STREQUAL "ALL")
        set(everything ON)
      elseif(NOT started IN_LIST suite_programs)
        message(FATAL_ERROR "${current} STARTS ${started}, which is not a program of the suite")
      elseif(NOT started IN_LIST needed)
        list(APPEND needed ${started})
        list(APPEND pending ${started})
      endif()
    endforeach()
  endwhile()
  if(everything)
    add_custom_target(run_${program} DEPENDS installable)
  else()
    add_custom_target(run_${program} DEPENDS ${needed} ${support_targets})
  endif()
endforeach()
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/run-program DESTINATION ${QUILMO_INSTALL_BIN})
install(FILES ${PROJECT_BINARY_DIR}/bin/programs.txt DESTINATION ${QUILMO_INSTALL_BIN})

# Every program a user starts has its line; a program without one stops the configure.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/programs.tsv entry_lines REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/programs.tsv)
set(described)
set(manual_pages)
set(metainfo)
set(icon_index 0)
set(icon_colours "#1f5fa8" "#a83a1f" "#2e7d32" "#6a1b9a" "#00695c" "#ad1457"
  "#4e342e" "#283593" "#827717" "#00838f" "#c62828" "#37474f")
foreach(line IN LISTS entry_lines)
  if(NOT line MATCHES "^([A-Za-z]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)(\t([^\t]+))?$")
    message(FATAL_ERROR "packaging/programs.tsv: \"${line}\" needs a program, a comment, categories and keywords")
  endif()
  set(program "${CMAKE_MATCH_1}")
  set(comment "${CMAKE_MATCH_2}")
  set(categories "${CMAKE_MATCH_3}")
  set(keywords "${CMAKE_MATCH_4}")
  set(mime_types "${CMAKE_MATCH_6}")
  if(NOT program IN_LIST suite_programs)
    message(FATAL_ERROR "packaging/programs.tsv names ${program}, which is not a program of the suite")
  endif()
  list(APPEND described ${program})
  list(APPEND manual_pages ${package_dir}/man/${program}.1.gz)
  string(TOLOWER ${program} lower)
  string(REGEX REPLACE "^quilmo" "" lower ${lower})
  file(CONFIGURE OUTPUT ${package_dir}/bin/${program} @ONLY CONTENT [=[#!/bin/sh
# Starts @program@ beside the stand-in screen reader.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../@QUILMO_INSTALL_BIN@/run-program" "$here/../@QUILMO_INSTALL_BIN@/@program@" "$@"
]=])
  install(PROGRAMS ${package_dir}/bin/${program} DESTINATION bin)
  # A console program is started from a terminal, where its usage and results are heard.
  if(categories STREQUAL "-")
    continue()
  endif()
  # A program that opens files takes the one the file manager hands it.
  set(exec ${program})
  set(mime_line "")
  if(mime_types)
    set(exec "${program} %f")
    set(mime_line "MimeType=${mime_types}\n")
  endif()
  set(icon quilmo-${lower})
  file(CONFIGURE OUTPUT ${package_dir}/applications/quilmo-${lower}.desktop @ONLY CONTENT [=[[Desktop Entry]
Type=Application
Name=@program@
Comment=@comment@
Exec=@exec@
Icon=@icon@
Terminal=false
Categories=@categories@
Keywords=@keywords@
@mime_line@]=])
  install(FILES ${package_dir}/applications/quilmo-${lower}.desktop DESTINATION share/applications)
  list(APPEND metainfo ${package_dir}/metainfo/invalid.quilmo.${program}.metainfo.xml)
  # A text-free mark per program: the suite's rounded square, each in a colour of its own.
  math(EXPR colour_index "${icon_index} % 12")
  list(GET icon_colours ${colour_index} colour)
  math(EXPR icon_index "${icon_index} + 1")
  file(CONFIGURE OUTPUT ${package_dir}/icons/${icon}.svg @ONLY CONTENT [=[<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <rect x="4" y="4" width="56" height="56" rx="12" fill="@colour@"/>
  <circle cx="32" cy="32" r="14" fill="none" stroke="#ffffff" stroke-width="6"/>
  <rect x="38" y="38" width="14" height="6" rx="3" fill="#ffffff" transform="rotate(45 38 38)"/>
</svg>
]=])
  install(FILES ${package_dir}/icons/${icon}.svg DESTINATION share/icons/hicolor/scalable/apps)
endforeach()
foreach(program IN LISTS suite_programs)
  if(NOT program IN_LIST described)
    message(FATAL_ERROR "${program} has no line in packaging/programs.tsv")
  endif()
endforeach()

# The manual pages and the software centres' metainfo, made at build time from the
# README, so that they say what it says.
add_custom_command(OUTPUT ${manual_pages} ${metainfo}
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/packaging/make-package-docs
    ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/programs.tsv
    ${QUILMO_PACKAGE_VERSION} ${package_dir}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/make-package-docs ${PROJECT_SOURCE_DIR}/README.md
    ${PROJECT_SOURCE_DIR}/packaging/programs.tsv
  COMMENT "Writing the manual pages and the metainfo")
add_custom_target(package_docs ALL DEPENDS ${manual_pages} ${metainfo})
add_dependencies(installable package_docs)
install(FILES ${manual_pages} DESTINATION share/man/man1)
install(FILES ${metainfo} DESTINATION share/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/quilmo)
# What lintian reports and the package answers for, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION share/lintian/overrides
  RENAME quilmo)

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
# Stripped binaries: the package tree's strip is packaging/strip-binary (./quilmo package).
set(CPACK_STRIP_FILES ON)
include(CPack)
