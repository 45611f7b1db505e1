# Playback and sound: the mpv back-end over its JSON IPC socket, the sound
# devices and volume mixer over the platform's audio area, and stream and
# loop-back recording through ffmpeg.
quilmo_pkg(ICU_UC icu-uc)

set(MEDIA_PLAYBACK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mpv_player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_audio.cpp)
set(MEDIA_PLAYBACK_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/engine_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/playback_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/mpv_player_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/core_audio_tests.cpp)
set(MEDIA_PLAYBACK_LIBS media_engine_core shell_core base_core platform_core)
if(TARGET media_tools_core)
  # Recording needs the ffmpeg toolbox; the player uses the tag library's titles.
  list(APPEND MEDIA_PLAYBACK_SOURCES ${CMAKE_CURRENT_LIST_DIR}/recording.cpp)
  list(APPEND MEDIA_PLAYBACK_TESTS ${CMAKE_CURRENT_LIST_DIR}/tests/recording_tests.cpp)
  list(APPEND MEDIA_PLAYBACK_LIBS media_tools_core)
endif()

quilmo_library(media_playback_core
  SOURCES ${MEDIA_PLAYBACK_SOURCES}
  PUBLIC ${MEDIA_PLAYBACK_LIBS}
  PRIVATE PkgConfig::ICU_UC)
if(TARGET media_tools_core)
  target_compile_definitions(media_playback_core PRIVATE QUILMO_HAVE_MEDIA_TOOLS=1)
endif()

# Real mpv, ffmpeg and the virtual desktop's PulseAudio null sinks.
quilmo_test(media_playback_tests GUI
  SOURCES ${MEDIA_PLAYBACK_TESTS}
  LIBS media_playback_core)
