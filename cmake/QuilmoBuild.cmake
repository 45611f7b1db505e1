# Build helpers: warnings, the two precompiled headers, third-party targets and
# quilmo_library() / quilmo_program() / quilmo_test() / quilmo_bench().

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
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

# The precompiled headers: one for _core targets, one for _ui targets.
add_library(quilmo_pch_core STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_stub.cpp)
target_link_libraries(quilmo_pch_core PUBLIC nlohmann_json::nlohmann_json)
target_precompile_headers(quilmo_pch_core PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_core.h)

add_library(quilmo_pch_ui STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_stub.cpp)
target_link_libraries(quilmo_pch_ui PUBLIC quilmo_wx nlohmann_json::nlohmann_json)
target_precompile_headers(quilmo_pch_ui PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_ui.h)

function(_quilmo_common target kind)
  # Executables would get -fPIE, which makes GCC skip the -fPIC precompiled header.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/platform/include)
  if(kind STREQUAL "ui")
    target_link_libraries(${target} PUBLIC quilmo_wx)
    target_precompile_headers(${target} REUSE_FROM quilmo_pch_ui)
  else()
    target_precompile_headers(${target} REUSE_FROM quilmo_pch_core)
  endif()
  target_link_libraries(${target} PUBLIC nlohmann_json::nlohmann_json Threads::Threads)
endfunction()

# quilmo_library(<target> [UI] SOURCES ... [PUBLIC ...] [PRIVATE ...])
# A _core library links no wx GUI code; pass UI for a _ui library.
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

# quilmo_program(<name> SOURCES ... [LIBS ...] [CONSOLE]): a program's thin main.
function(quilmo_program target)
  cmake_parse_arguments(Q "CONSOLE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${Q_SOURCES})
  if(Q_CONSOLE)
    _quilmo_common(${target} core)
  else()
    _quilmo_common(${target} ui)
  endif()
  target_link_libraries(${target} PRIVATE ${Q_LIBS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  install(TARGETS ${target} RUNTIME DESTINATION QuilmoApps/${target})
endfunction()

# quilmo_test(<target> SOURCES ... LIBS ... [GUI]): one GoogleTest binary per library.
# GUI tests share the one virtual desktop the test run is inside, one at a time.
function(quilmo_test target)
  cmake_parse_arguments(Q "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${Q_SOURCES})
  if(Q_GUI)
    _quilmo_common(${target} ui)
  else()
    _quilmo_common(${target} core)
  endif()
  target_link_libraries(${target} PRIVATE ${Q_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    QUILMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUILMO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props ENVIRONMENT "QUILMO_BIN_DIR=${PROJECT_BINARY_DIR}/bin")
  if(Q_GUI)
    list(APPEND props RESOURCE_LOCK desktop)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${target}."
    PROPERTIES ${props})
endfunction()

# quilmo_bench(<target> SOURCES ... LIBS ...): built only in the Release bench tree.
function(quilmo_bench target)
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QUILMO_BENCH)
    return()
  endif()
  add_executable(${target} ${Q_SOURCES})
  _quilmo_common(${target} core)
  target_link_libraries(${target} PRIVATE ${Q_LIBS})
  target_compile_definitions(${target} PRIVATE QUILMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
