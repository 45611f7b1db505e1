# Window, clipboard, keyboard and accessibility areas on X11/GTK. Other programs'
# windows, keys and the clipboard without wx go through a private Xlib connection
# (platform_core); our own windows and accessible names through GDK/GTK
# (platform_ui). The persistent clipboard needs a small helper process that
# outlives the program: quilmo-clipboard-keeper, built into bin/ beside the programs.
quilmo_pkg(QUILMO_X11 x11 xtst)
quilmo_pkg(QUILMO_GTK3 gtk+-3.0)

list(APPEND PLATFORM_CORE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/x11_display.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/windows_x11.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/keyboard_x11.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/clipboard_x11.cpp)
list(APPEND PLATFORM_CORE_LIBS PkgConfig::QUILMO_X11)

list(APPEND PLATFORM_UI_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/windows_gtk.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/clipboard_wx.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/accessibility_gtk.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/selection_gtk.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/events_gtk.cpp)
list(APPEND PLATFORM_UI_LIBS PkgConfig::QUILMO_GTK3)
# selection_gtk.cpp stands in front of GDK's selection-owner call; a program exports
# its definition so that GTK's calls reach it.
list(APPEND PLATFORM_UI_LINK_OPTIONS
  "LINKER:--export-dynamic-symbol=gdk_selection_owner_set_for_display")

quilmo_program(quilmo-clipboard-keeper CONSOLE
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/linux/clipboard_keeper.cpp
  LIBS PkgConfig::QUILMO_X11)
