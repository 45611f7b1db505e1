# Windows and wx-bound parts: the program's start, context help, activation,
# confirmation, the wx scheduler behind the Braille debounce, and what dialogs are
# built with: the form builder, the prompts (message boxes and choosers) and the
# speaker host.
quilmo_library(shell_ui UI
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/wx_scheduler.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/context_help.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/dialog_help.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/foreground.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/confirmation.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/program.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/speech_ui.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/help_catalogue.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/where_am_i.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/command_palette.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/form_builder.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/prompts.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/speaker_host.cpp
  PUBLIC shell_core platform_ui)
