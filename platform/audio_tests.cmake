# The PulseAudio backend against the virtual desktop's sound server.
quilmo_test(platform_audio_tests GUI
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/audio_pulse_tests.cpp
  LIBS platform_core)
