# Build helpers, the one place for them: compiler cache, linker, warnings, the
# precompiled headers, third-party targets and the module shape every folder's
# CMakeLists.txt uses:
#   quilmo_library(<target> [UI] SOURCES ... [PUBLIC ...] [PRIVATE ...])
#   quilmo_program(<target> [CONSOLE] [TEST_HELPER | SUPPORT] SOURCES ... [LIBS ...] [STARTS ...])
#   quilmo_test_support(<target> [UI] SOURCES ... [PUBLIC ...])
#   quilmo_test(<target> [GUI] SOURCES ... LIBS ... [DEPENDS ...] [LOCK name] [FIXTURE name])
#   quilmo_e2e_test(<name> SCRIPT <file.py> [TIMEOUT s] [LOCK name] [ALONE] [ARGS ...])
#   quilmo_bench(<target> SOURCES ... LIBS ...)
# Sources are paths relative to the folder; a missing one stops the configure.

# ccache with the base directory and sloppiness set here, not by the caller, so
# a fresh clone in another folder hits what a developer's build left behind.
# (ccache 4.7 takes no key=value launcher arguments, hence env.) Files that use a
# precompiled header are keyed on the checksum cmake/ccache-compile writes beside
# it, not on its bytes, which differ each time it is built; the inode cache keeps
# ccache from hashing hundreds of megabytes anew for every file.
option(QUILMO_CCACHE "Compile through ccache" ON)
find_program(CCACHE_PROGRAM ccache)
find_program(ENV_PROGRAM env)
if(QUILMO_CCACHE AND CCACHE_PROGRAM AND ENV_PROGRAM)
  set(QUILMO_CCACHE_SLOPPINESS pch_defines,time_macros,include_file_mtime,include_file_ctime)
  # The script's own hash is part of every compile command, so a change to it
  # rebuilds the precompiled headers and their checksums.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/ccache-compile)
  file(MD5 ${PROJECT_SOURCE_DIR}/cmake/ccache-compile launcher_hash)
  set(launcher ${ENV_PROGRAM} QUILMO_LAUNCHER=${launcher_hash} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
    CCACHE_SLOPPINESS=${QUILMO_CCACHE_SLOPPINESS} CCACHE_NOHASHDIR=1 CCACHE_INODECACHE=1
    CCACHE_PCH_EXTSUM=1 ${PROJECT_SOURCE_DIR}/cmake/ccache-compile ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

find_program(LLD_PROGRAM ld.lld)
if(LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

set_property(GLOBAL PROPERTY JOB_POOLS link_pool=2)
set(CMAKE_JOB_POOL_LINK link_pool)

# GCC 12 gives false -Warray-bounds on std::string concatenation at -O1.
add_compile_options(-Wall -Wextra -Winvalid-pch -Wno-array-bounds)
# Every target is compiled with what wx and the threaded libraries define, so the
# precompiled headers stay valid whichever libraries a target links.
add_compile_options(-pthread)
add_compile_definitions(_FILE_OFFSET_BITS=64 WXUSINGDLL __WXGTK__)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)

# wxWidgets as one imported target, its headers SYSTEM so their warnings don't count.
find_package(wxWidgets REQUIRED COMPONENTS core base)
add_library(quilmo_wx INTERFACE)
target_include_directories(quilmo_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(quilmo_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(quilmo_wx INTERFACE -pthread)
target_link_libraries(quilmo_wx INTERFACE ${wxWidgets_LIBRARIES})

# Non-GUI wx (wxString, wxFileName) for _core targets that need it.
find_package(wxWidgets REQUIRED COMPONENTS base)
add_library(quilmo_wxbase INTERFACE)
target_include_directories(quilmo_wxbase SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(quilmo_wxbase INTERFACE ${wxWidgets_DEFINITIONS})
target_link_libraries(quilmo_wxbase INTERFACE ${wxWidgets_LIBRARIES})

# pkg-config libraries become imported targets PkgConfig::<NAME> on demand.
macro(quilmo_pkg name)
  if(NOT TARGET PkgConfig::${name})
    pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${ARGN})
  endif()
endmacro()

# The precompiled headers: core and wx for products, the same plus GoogleTest for
# tests. They are named in angle brackets and found through cmake/pch, so the
# generated wrapper holds no absolute path and a clone elsewhere hits the cache.
set(QUILMO_PCH_DIR ${PROJECT_SOURCE_DIR}/cmake/pch)
function(_quilmo_pch target header)
  add_library(${target} STATIC ${QUILMO_PCH_DIR}/pch_stub.cpp)
  target_include_directories(${target} PRIVATE ${QUILMO_PCH_DIR})
  target_link_libraries(${target} PUBLIC ${ARGN})
  target_precompile_headers(${target} PRIVATE <${header}>)
endfunction()
_quilmo_pch(quilmo_pch_core quilmo_pch_core.h nlohmann_json::nlohmann_json)
_quilmo_pch(quilmo_pch_ui quilmo_pch_ui.h quilmo_wx nlohmann_json::nlohmann_json)
_quilmo_pch(quilmo_pch_test quilmo_pch_test.h nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
_quilmo_pch(quilmo_pch_test_ui quilmo_pch_test_ui.h quilmo_wx nlohmann_json::nlohmann_json
  GTest::gtest GTest::gmock)

# Unity builds: each target's sources compiled a batch at a time as one
# translation unit, so the headers they share are parsed once per batch. Every
# source must then be clean beside any other of its target (README.md, "Adding
# a program"). The batches are written here rather than by CMake's UNITY_BUILD,
# whose files include each source by its absolute path: a clone in another
# folder would then share no cache entry with the developer's build.
option(QUILMO_UNITY "Compile each target's sources in unity batches" ON)
set(QUILMO_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity file (0: all)")

# Run at the end of the target's folder, once its sources' own properties are set:
# a source with its own definitions, options or include folders stays alone.
function(_quilmo_unity target)
  get_target_property(sources ${target} SOURCES)
  set(batches)
  set(batch)
  set(count 0)
  set(index 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    set(own)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES
        SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(value ${source} ${property})
      if(value)
        set(own TRUE)
      endif()
    endforeach()
    if(own)
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      OUTPUT_VARIABLE absolute)
    cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    string(APPEND batch "#include \"${absolute}\"\n")
    set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR count "${count} + 1")
    if(QUILMO_UNITY_BATCH_SIZE GREATER 0 AND count EQUAL QUILMO_UNITY_BATCH_SIZE)
      list(APPEND batches "${batch}")
      set(batch)
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    list(APPEND batches "${batch}")
  endif()
  foreach(content IN LISTS batches)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
    target_sources(${target} PRIVATE ${file})
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# kind: core, ui, test or test_ui.
function(_quilmo_common target kind)
  if(QUILMO_UNITY)
    # A deferred call reads its arguments when it runs: bake the name in.
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]] CALL _quilmo_unity [[${target}]])")
  endif()
  # Executables would get -fPIE, which makes GCC skip the -fPIC precompiled header.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/platform/include)
  target_include_directories(${target} PRIVATE ${QUILMO_PCH_DIR})
  if(kind MATCHES "ui$")
    target_link_libraries(${target} PUBLIC quilmo_wx)
  endif()
  if(kind MATCHES "^test")
    target_link_libraries(${target} PUBLIC GTest::gtest GTest::gmock)
  endif()
  target_precompile_headers(${target} REUSE_FROM quilmo_pch_${kind})
  target_link_libraries(${target} PUBLIC nlohmann_json::nlohmann_json Threads::Threads)
  # For scripts/check-layout: which sources belong to which kind of target.
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY QUILMO_LAYOUT "${target}\t${kind}\t${source}")
  endforeach()
endfunction()

# A library: _core links no wx GUI code; pass UI for a _ui library.
function(quilmo_library target)
  cmake_parse_arguments(Q "UI" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${target} STATIC ${Q_SOURCES})
  if(Q_UI)
    _quilmo_common(${target} ui)
  else()
    _quilmo_common(${target} core)
  endif()
  target_link_libraries(${target} PUBLIC ${Q_PUBLIC} PRIVATE ${Q_PRIVATE})
endfunction()

# A program's thin main, built into bin/. CONSOLE: no wx GUI. TEST_HELPER: a window
# or tool the tests drive, built beside the programs but not installed. SUPPORT:
# installed, but started by the programs rather than by the user (bin/programs.txt,
# the list `./quilmo run` offers, leaves it out). STARTS: the suite's programs this
# one starts (ALL: every one), built with it by `./quilmo run`.
# Where an installed suite keeps its programs and what they start: one folder, as
# build/bin is, so they find each other and their data files the same way.
set(QUILMO_INSTALL_BIN lib/quilmo/bin)

function(quilmo_program target)
  cmake_parse_arguments(Q "CONSOLE;TEST_HELPER;SUPPORT" "" "SOURCES;LIBS;STARTS" ${ARGN})
  add_executable(${target} ${Q_SOURCES})
  if(Q_CONSOLE)
    _quilmo_common(${target} core)
  else()
    _quilmo_common(${target} ui)
  endif()
  target_link_libraries(${target} PRIVATE ${Q_LIBS})
  # build/bin holds what the suite installs; the tests' own programs are apart.
  if(Q_TEST_HELPER)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/test-bin)
  else()
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  endif()
  if(NOT Q_TEST_HELPER)
    install(TARGETS ${target} RUNTIME DESTINATION ${QUILMO_INSTALL_BIN})
    set_property(GLOBAL APPEND PROPERTY QUILMO_INSTALLED_TARGETS ${target})
  endif()
  if(NOT Q_TEST_HELPER AND NOT Q_SUPPORT)
    set_property(GLOBAL APPEND PROPERTY QUILMO_SUITE_PROGRAMS ${target})
    set_property(GLOBAL PROPERTY QUILMO_STARTS_${target} ${Q_STARTS})
  elseif(Q_SUPPORT)
    set_property(GLOBAL APPEND PROPERTY QUILMO_SUPPORT_TARGETS ${target})
  endif()
endfunction()

# bin/programs.txt: the suite's programs a user starts, one per line, once every
# folder has declared its own.
function(quilmo_write_program_list)
  get_property(programs GLOBAL PROPERTY QUILMO_SUITE_PROGRAMS)
  list(SORT programs)
  list(JOIN programs "\n" text)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/bin/programs.txt CONTENT "${text}\n" @ONLY)
endfunction()

# Sources several test binaries share (fixtures, a wx application, loopback
# servers): compiled once, as an object library so the GoogleTest environments
# they register are always linked. A test lists it in LIBS.
function(quilmo_test_support target)
  cmake_parse_arguments(Q "UI" "" "SOURCES;PUBLIC" ${ARGN})
  add_library(${target} OBJECT ${Q_SOURCES})
  if(Q_UI)
    _quilmo_common(${target} test_ui)
  else()
    _quilmo_common(${target} test)
  endif()
  target_link_libraries(${target} PUBLIC ${Q_PUBLIC})
endfunction()

# Where the built programs are; tests find the rest from there at run time
# (base/tests/test_paths.h). No path is compiled in, so the objects are the same
# for every clone and the cache serves them all. One variable for GoogleTest
# binaries: gtest_discover_tests flattens a list of them.
set(QUILMO_TEST_ENV "QUILMO_BIN_DIR=${PROJECT_BINARY_DIR}/bin")
# No end-to-end test may power the machine off: the power actions only log while
# QUILMO_POWER_LOG is set (unit tests replace the power backend).
set(QUILMO_E2E_ENV ${QUILMO_TEST_ENV} "QUILMO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  PYTHONDONTWRITEBYTECODE=1 "QUILMO_POWER_LOG=${PROJECT_BINARY_DIR}/power-actions.log")
# Slots of the "processes" resource in scripts/with-desktop's spec file.
set(QUILMO_PROCESS_SLOTS 64)
# Runs a desktop test on the desktop ctest gave it (see scripts/with-desktop).
set(QUILMO_ON_DESKTOP ${PROJECT_SOURCE_DIR}/scripts/on-desktop)

# The ctest properties of a test that runs on a desktop (GUI) or not, and its lock.
# Every desktop test also holds one slot of "processes", the machine's one process
# list that the programs' screen-reader guards read; a test that plants a process
# there (ALONE) takes every slot, so it runs with no other desktop test.
function(_quilmo_test_properties out gui lock)
  set(props)
  if(gui STREQUAL "ALONE")
    list(APPEND props RESOURCE_GROUPS desktop:1,processes:${QUILMO_PROCESS_SLOTS} LABELS desktop)
  elseif(gui)
    list(APPEND props RESOURCE_GROUPS desktop:1,processes:1 LABELS desktop)
  endif()
  if(lock)
    list(APPEND props RESOURCE_LOCK ${lock})
  endif()
  set(${out} "${props}" PARENT_SCOPE)
endfunction()

# One GoogleTest binary; each of its tests is a ctest test. GUI tests each get a
# desktop of the pool; LOCK names the one thing they share across desktops (a
# fixed path, processes they end by name; one, as gtest_discover_tests flattens
# lists). DEPENDS: programs the tests start.
# FIXTURE_FOR <fixture> <gtest filter>: the tests the filter names need a fixture
# of quilmo_test_fixture(), made once for the run before them; they find its
# folder in QUILMO_TEST_FIXTURE_DIR.
function(quilmo_test target)
  cmake_parse_arguments(Q "GUI" "LOCK;FIXTURE" "SOURCES;LIBS;DEPENDS;FIXTURE_FOR" ${ARGN})
  add_executable(${target} ${Q_SOURCES})
  if(Q_GUI)
    _quilmo_common(${target} test_ui)
    list(APPEND Q_DEPENDS jfw)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${QUILMO_ON_DESKTOP})
  else()
    _quilmo_common(${target} test)
  endif()
  target_link_libraries(${target} PRIVATE ${Q_LIBS} GTest::gtest_main)
  if(Q_DEPENDS)
    add_dependencies(${target} ${Q_DEPENDS})
  endif()
  _quilmo_test_properties(props "${Q_GUI}" "${Q_LOCK}")
  # FIXTURE: a ctest fixture the tests need (a service started once per run).
  if(Q_FIXTURE)
    list(APPEND props FIXTURES_REQUIRED ${Q_FIXTURE})
  endif()
  # The Orca checks of the conformance lines are tests of their own (below).
  set(orca ${QUILMO_ORCA_CASES})
  if(Q_FIXTURE_FOR)
    list(GET Q_FIXTURE_FOR 0 made)
    list(GET Q_FIXTURE_FOR 1 filter)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_PREFIX "${target}." TEST_FILTER "-${filter}:${orca}"
      PROPERTIES ENVIRONMENT ${QUILMO_TEST_ENV} ${props})
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_PREFIX "${target}." TEST_FILTER "${filter}-${orca}"
      PROPERTIES ENVIRONMENT ${QUILMO_TEST_ENV} ${props} FIXTURES_REQUIRED ${made}
      ENVIRONMENT_MODIFICATION "QUILMO_TEST_FIXTURE_DIR=set:${QUILMO_TEST_FIXTURES}/${made}")
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_PREFIX "${target}." TEST_FILTER "-${orca}"
      PROPERTIES ENVIRONMENT ${QUILMO_TEST_ENV} ${props})
  endif()
  if(Q_GUI)
    _quilmo_orca_tests(${target} "${Q_SOURCES}" "${props}")
  endif()
endfunction()

# Each conformance line a GUI test binary states (QUILMO_CONFORMANCE_LINE in its
# sources) heard through Orca, a window per part (its cases HeardByOrca1,
# HeardByOrca2, ...): each part a test of its own, labelled orca, so that a long
# line's parts spread over the desktops. They run on desktops of
# scripts/with-desktop --orca and are skipped on any other. The parts are the
# binary's own listing, read as ctest starts (as gtest_discover_tests does).
set(QUILMO_ORCA_CASES "*/Conformance.Holds/HeardByOrca*")
function(_quilmo_orca_tests target sources props)
  set(lines FALSE)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(STRINGS ${path} made REGEX "^QUILMO_CONFORMANCE_LINE\\(")
    if(made)
      set(lines TRUE)
    endif()
  endforeach()
  if(NOT lines)
    return()
  endif()
  # The test's properties, each value one argument (a list stays whole).
  set(properties "SKIP_RETURN_CODE 77 ENVIRONMENT [==[${QUILMO_TEST_ENV}]==]")
  list(LENGTH props count)
  set(labels orca)
  set(i 0)
  while(i LESS count)
    list(GET props ${i} name)
    math(EXPR i "${i} + 1")
    list(GET props ${i} value)
    math(EXPR i "${i} + 1")
    if(name STREQUAL "LABELS")
      list(APPEND labels ${value})
    else()
      string(APPEND properties " ${name} [==[${value}]==]")
    endif()
  endwhile()
  string(APPEND properties " LABELS [==[${labels}]==]")
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_orca)
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT
"set(QUILMO_ORCA_BINARY [==[$<TARGET_FILE:${target}>]==])
set(QUILMO_ORCA_TARGET ${target})
set(QUILMO_ORCA_TESTS [==[${base}_tests.cmake]==])
set(QUILMO_ORCA_COMMAND [==[${QUILMO_ON_DESKTOP};${PROJECT_SOURCE_DIR}/scripts/orca-case]==])
set(QUILMO_ORCA_FILTER [==[${QUILMO_ORCA_CASES}]==])
set(QUILMO_ORCA_PROPERTIES [===[${properties}]===])
include([==[${PROJECT_SOURCE_DIR}/cmake/orca-cases.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# A fixture that tests of quilmo_test(FIXTURE_FOR) need, made once for the test
# run: the ctest test <fixture> runs COMMAND with the fixture's folder as its last
# argument, before every test that needs it.
set(QUILMO_TEST_FIXTURES ${PROJECT_BINARY_DIR}/test-fixtures)
function(quilmo_test_fixture fixture)
  cmake_parse_arguments(Q "" "" "COMMAND" ${ARGN})
  add_test(NAME ${fixture} COMMAND ${Q_COMMAND} ${QUILMO_TEST_FIXTURES}/${fixture})
  set_tests_properties(${fixture} PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 600)
  set_property(TEST ${fixture} PROPERTY ENVIRONMENT ${QUILMO_TEST_ENV})
endfunction()

# An end-to-end test: one python file driving the real programs on a desktop.
# ARGS go to the script (the test classes to run); ALONE: see above. PARTS
# ("<part>=<Class>,<Class>...") run the script as one ctest test per part,
# <name>.<part>, side by side on the pool; the script ends in quilmo_e2e.main(),
# which fails every part while a test class of the script is in none of them.
function(quilmo_e2e_test name)
  cmake_parse_arguments(Q "ALONE" "SCRIPT;TIMEOUT;LOCK" "ARGS;PARTS" ${ARGN})
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 300)
  endif()
  cmake_path(ABSOLUTE_PATH Q_SCRIPT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT EXISTS ${Q_SCRIPT})
    message(FATAL_ERROR "quilmo_e2e_test(${name}): no script ${Q_SCRIPT}")
  endif()
  if(Q_ALONE)
    _quilmo_test_properties(props ALONE "${Q_LOCK}")
  else()
    _quilmo_test_properties(props TRUE "${Q_LOCK}")
  endif()
  set(env ${QUILMO_E2E_ENV})
  set(tests)
  if(Q_PARTS)
    file(READ ${Q_SCRIPT} text)
    if(NOT text MATCHES "e2e\\.main\\(")
      message(FATAL_ERROR "quilmo_e2e_test(${name}): a script run in PARTS ends in quilmo_e2e.main()")
    endif()
    set(every)
    foreach(part IN LISTS Q_PARTS)
      if(NOT part MATCHES "^([A-Za-z0-9_]+)=([A-Za-z0-9_.,]+)$")
        message(FATAL_ERROR "quilmo_e2e_test(${name}): part \"${part}\" is not <part>=<Class>,...")
      endif()
      string(REPLACE "," ";" classes "${CMAKE_MATCH_2}")
      list(APPEND every ${classes})
      list(APPEND tests ${name}.${CMAKE_MATCH_1})
      add_test(NAME ${name}.${CMAKE_MATCH_1}
        COMMAND ${QUILMO_ON_DESKTOP} /usr/bin/python3 ${Q_SCRIPT} -v ${Q_ARGS} ${classes})
    endforeach()
    list(JOIN every " " every)
    list(APPEND env "QUILMO_E2E_PARTS=${every}")
  else()
    set(tests ${name})
    add_test(NAME ${name} COMMAND ${QUILMO_ON_DESKTOP} /usr/bin/python3 ${Q_SCRIPT} -v ${Q_ARGS})
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${Q_TIMEOUT} ${props})
  set_property(TEST ${tests} PROPERTY ENVIRONMENT ${env})
endfunction()

# A benchmark: built only in the Release bench tree (./quilmo bench). UI for one
# that opens windows (it needs a display).
function(quilmo_bench target)
  cmake_parse_arguments(Q "UI" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QUILMO_BENCH)
    return()
  endif()
  add_executable(${target} ${Q_SOURCES})
  if(Q_UI)
    _quilmo_common(${target} ui)
  else()
    _quilmo_common(${target} core)
  endif()
  target_link_libraries(${target} PRIVATE ${Q_LIBS})
  target_compile_definitions(${target} PRIVATE QUILMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# Adds the suite's folders; each must have its CMakeLists.txt.
function(quilmo_folders)
  foreach(folder IN LISTS ARGN)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      message(FATAL_ERROR "The folder ${folder} has no CMakeLists.txt")
    endif()
    add_subdirectory(${folder})
  endforeach()
  # What scripts/check-layout reads: target, kind and source, one a line.
  get_property(layout GLOBAL PROPERTY QUILMO_LAYOUT)
  list(JOIN layout "\n" text)
  file(WRITE ${PROJECT_BINARY_DIR}/quilmo-layout.txt "${text}\n")
endfunction()
