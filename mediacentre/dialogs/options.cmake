# The Options dialog and its Shortcut Keys page, over the main window's settings map.
quilmo_library(media_options_ui UI
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/options_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/options_help.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shortcut_keys_page.cpp
  PUBLIC media_dialogs_ui media_dialog_common_ui media_engine_core shell_ui platform_ui
  PRIVATE media_playback_core media_web_core)

quilmo_test(media_options_gui_tests GUI
  SOURCES
    ${PROJECT_SOURCE_DIR}/platform/tests/desk_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/options_dialog_gui_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/options_shortcuts_gui_test.cpp
  LIBS media_options_ui)
if(TARGET jfw)
  add_dependencies(media_options_gui_tests jfw)
endif()
