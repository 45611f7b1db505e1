# The tag editors: the single-file dialog and the batch editor, whose loading
# (listing, ordering, reading on a worker thread) is kept free of windows in
# media_tag_loader_core so the benchmark can drive it alone.
quilmo_library(media_tag_loader_core
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_tag_loader.cpp
  PUBLIC media_tools_core shell_core)

quilmo_library(media_tag_dialogs_ui UI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tag_dialogs.cpp
  PUBLIC media_dialog_common_ui media_tag_loader_core shell_ui platform_ui)

quilmo_test(media_tag_loader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tag_dialogs_loader_test.cpp
  LIBS media_tag_loader_core)

quilmo_test(media_tag_dialogs_gui_tests GUI
  SOURCES
    ${PROJECT_SOURCE_DIR}/platform/tests/desk_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/tag_dialogs_gui_test.cpp
  LIBS media_tag_dialogs_ui)
if(TARGET jfw)
  add_dependencies(media_tag_dialogs_gui_tests jfw)
endif()

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/bench/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/bench ${CMAKE_CURRENT_BINARY_DIR}/bench)
endif()
