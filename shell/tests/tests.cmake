quilmo_test(shell_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/data_location_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/diagnostics_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/jaws_guard_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/speech_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/help_text_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/guard_report_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/single_instance_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_records.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/command_palette_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/background_task_test.cpp
  LIBS shell_core)
if(TARGET jfw)
  add_dependencies(shell_tests jfw)
endif()

quilmo_test(shell_gui_tests GUI
  SOURCES
    ${PROJECT_SOURCE_DIR}/platform/tests/desk_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/context_help_gui_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/foreground_gui_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/speech_gui_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/confirmation_clipboard_gui_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_records.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/command_palette_gui_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/prompts_gui_test.cpp
  LIBS shell_ui)
if(TARGET jfw)
  add_dependencies(shell_gui_tests jfw)
endif()
