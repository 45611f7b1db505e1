# Process, path, screen-reader, single-instance, registry, shell-file, audio, hotkey,
# secret and automation areas: Linux backends and the fakes tests swap in.
quilmo_pkg(SPEECHD speech-dispatcher)
quilmo_pkg(GIO gio-2.0)

list(APPEND PLATFORM_CORE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/paths.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/processes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/screen_reader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/single_instance.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/registry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/shell_links.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/shell_files.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/system_stand_ins.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fake/fake_processes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fake/fake_screen_reader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fake/fake_registry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fake/fake_audio.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fake/fake_system.cpp)
list(APPEND PLATFORM_CORE_LIBS base_core PkgConfig::SPEECHD PkgConfig::GIO)
