# What every media dialog shares beyond the shell's dialog kit: its help window.
quilmo_library(media_dialog_common_ui UI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_common.cpp
  PUBLIC media_engine_core shell_ui platform_ui)

# The stream, media-opening, cart and information dialogs.
quilmo_library(media_dialogs_ui UI
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/stream_dialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/info_dialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cart_dialog.cpp
  PUBLIC media_dialog_common_ui media_engine_core shell_ui platform_ui
  PRIVATE media_integration_core)

quilmo_test(media_dialogs_gui_tests GUI
  SOURCES
    ${PROJECT_SOURCE_DIR}/platform/tests/desk_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_help_gui_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stream_dialogs_gui_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/info_and_cart_gui_test.cpp
  LIBS media_dialogs_ui)
if(TARGET jfw)
  add_dependencies(media_dialogs_gui_tests jfw)
endif()
