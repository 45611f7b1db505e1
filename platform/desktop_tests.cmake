# Every program that writes the clipboard persistently needs the keeper built.
add_dependencies(platform_core quilmo-clipboard-keeper)

# Stand-ins the desktop tests drive: another program's window and a program that
# writes the clipboard persistently and exits.
add_executable(desk_other_window ${CMAKE_CURRENT_SOURCE_DIR}/tests/desk_other_window.cpp)
target_link_libraries(desk_other_window PRIVATE PkgConfig::QUILMO_X11)
add_executable(desk_clipboard_writer ${CMAKE_CURRENT_SOURCE_DIR}/tests/desk_clipboard_writer.cpp)
target_link_libraries(desk_clipboard_writer PRIVATE platform_core)

# Windows, keyboard, clipboard and accessibility on the virtual desktop.
quilmo_test(desk_desktop_tests GUI
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/desk_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/desk_x11_probe.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/desk_window_tests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/desk_clipboard_tests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/desk_accessibility_tests.cpp
  LIBS platform_ui PkgConfig::QUILMO_X11 PkgConfig::QUILMO_GTK3)
add_dependencies(desk_desktop_tests desk_other_window desk_clipboard_writer)
