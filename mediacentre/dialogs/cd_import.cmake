# The CD Import task's confirmation dialog: artist and album, corrected before
# the import starts.
quilmo_library(media_cd_import_ui UI
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cd_import_dialog.cpp
  PUBLIC media_dialog_common_ui shell_ui platform_ui base_core)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/cd_import_dialog_gui_test.cpp)
  quilmo_test(media_cd_import_dialog_gui_tests GUI
    SOURCES
      ${PROJECT_SOURCE_DIR}/platform/tests/desk_support.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/cd_import_dialog_gui_test.cpp
    LIBS media_cd_import_ui)
endif()
