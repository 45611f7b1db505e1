# The Audio Converter: its rules and run without windows (folder cleaning, file
# lists, destination names, the conversion loop), and the dialog on top.
quilmo_library(media_conversion_core
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conversion_plan.cpp
  PUBLIC media_tools_core media_integration_core media_engine_core shell_core platform_core)

quilmo_library(media_conversion_ui UI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/conversion_dialog.cpp
  PUBLIC media_conversion_core media_dialog_common_ui shell_ui platform_ui)

# Real ffmpeg and ffprobe on generated tones.
quilmo_test(media_conversion_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/conversion_plan_test.cpp
  LIBS media_conversion_core)

quilmo_test(media_conversion_gui_tests GUI
  SOURCES
    ${PROJECT_SOURCE_DIR}/platform/tests/desk_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/conversion_dialog_gui_test.cpp
  LIBS media_conversion_ui)
if(TARGET jfw)
  add_dependencies(media_conversion_gui_tests jfw)
endif()
