# The player window's small dialogs (chapter, jump to time, sleep timer) and its
# playback list; the player window opens them and reads their results.
quilmo_library(media_player_dialogs_ui UI
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/chapter_dialog.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/jump_dialog.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/sleep_timer_dialog.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/playback_list_dialog.cpp
  PUBLIC media_dialog_common_ui media_engine_core shell_ui platform_ui)

quilmo_test(media_player_dialogs_gui_tests GUI
  SOURCES
    ${PROJECT_SOURCE_DIR}/platform/tests/desk_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/player_dialogs_gui_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/player_playback_list_gui_test.cpp
  LIBS media_player_dialogs_ui)
