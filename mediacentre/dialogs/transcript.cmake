# The podcast transcript dialog: reading, copying and saving a transcript, and a
# summary from the transcription service made on a worker thread.
quilmo_library(media_transcript_ui UI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transcript_dialog.cpp
  PUBLIC media_dialog_common_ui shell_ui platform_ui
  PRIVATE media_web_core base_core)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/transcript_dialog_gui_test.cpp)
  quilmo_pkg(HTTPLIB cpp-httplib)
  quilmo_test(media_transcript_gui_tests GUI
    SOURCES
      ${PROJECT_SOURCE_DIR}/platform/tests/desk_support.cpp
      ${PROJECT_SOURCE_DIR}/mediacentre/engine/tests/engine_test_support.cpp
      ${PROJECT_SOURCE_DIR}/mediacentre/engine/tests/web_test_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/tests/transcript_dialog_gui_test.cpp
    LIBS media_transcript_ui media_web_core PkgConfig::HTTPLIB)
  if(TARGET jfw)
    add_dependencies(media_transcript_gui_tests jfw)
  endif()
endif()
