quilmo_test(media_engine_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/engine_test_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/time_texts_tests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/media_records_tests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/shortcut_actions_tests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/user_data_tests.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/startup_calls_tests.cpp
  LIBS media_engine_core)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/time_texts_tests.cpp PROPERTIES
  SKIP_PRECOMPILE_HEADERS ON
  INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:quilmo_wxbase,INTERFACE_INCLUDE_DIRECTORIES>"
  COMPILE_DEFINITIONS "$<TARGET_PROPERTY:quilmo_wxbase,INTERFACE_COMPILE_DEFINITIONS>")
