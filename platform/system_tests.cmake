quilmo_test(platform_system_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/sys_paths_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/sys_processes_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/sys_screen_reader_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/sys_single_instance_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/sys_registry_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/sys_shell_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/sys_stand_ins_test.cpp
  LIBS platform_core PkgConfig::GIO)
