# CD import through iTunes' automation server (the platform's automation area):
# the album and folder naming rules, detection of the CDs iTunes shows, and the
# track-by-track rip, ffmpeg conversion and tagging with an injectable clock.
if(TARGET media_tools_core AND TARGET media_playback_core)
  quilmo_library(media_cd_import_core
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cd_import.cpp
    PUBLIC media_tools_core media_playback_core media_engine_core shell_core base_core platform_core)

  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/cd_import_tests.cpp)
    quilmo_test(media_cd_import_tests
      SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/engine_test_support.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/media_tools_fixtures.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/cd_import_tests.cpp
      LIBS media_cd_import_core)
  endif()
endif()
