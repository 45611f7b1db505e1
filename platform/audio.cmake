# Audio area on PulseAudio (endpoints, defaults, volumes, sessions, loop-back
# capture) and the local-socket client that child programs' control channels use.
quilmo_pkg(PULSE libpulse)
quilmo_pkg(PULSE_SIMPLE libpulse-simple)

list(APPEND PLATFORM_CORE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/audio_pulse.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/local_socket.cpp)
list(APPEND PLATFORM_CORE_LIBS PkgConfig::PULSE PkgConfig::PULSE_SIMPLE)
