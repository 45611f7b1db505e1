# Desktop integration and start-up: the command-line switches, the hand-off of a
# second start to the running instance (a lock file, a command file and a
# registered message from the same user only), the desktop's file associations,
# autostart entry and preset launchers, and the Transcribe hand-off.
quilmo_library(media_integration_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/explorer_integration.cpp
  PUBLIC media_engine_core media_tools_core shell_core base_core platform_core)

quilmo_test(media_integration_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/engine_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/media_tools_fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/command_line_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/single_instance_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/explorer_integration_tests.cpp
  LIBS media_integration_core)
