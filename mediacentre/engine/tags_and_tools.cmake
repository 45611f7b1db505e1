# Audio tags and MP3 chapter frames (TagLib), media folders and DAISY books
# (libxml2, no DTDs, entities or network), and the ffmpeg toolbox: command lines,
# bitrate probe, range edits, conversion and free file names. ffmpeg runs as a
# hidden child from an argument vector.
quilmo_pkg(TAGLIB taglib)
quilmo_pkg(ICU_UC icu-uc)
find_package(LibXml2 REQUIRED)

quilmo_library(media_tools_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/audio_tags.cpp
    ${CMAKE_CURRENT_LIST_DIR}/id3_chapters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/media_folders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/daisy_books.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web_xml.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_tools.cpp
  PUBLIC media_engine_core shell_core base_core platform_core PkgConfig::TAGLIB LibXml2::LibXml2
  PRIVATE PkgConfig::ICU_UC)

quilmo_test(media_tools_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/engine_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/media_tools_fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/audio_tags_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/id3_chapters_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/media_folders_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/daisy_books_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ffmpeg_tools_tests.cpp
  LIBS media_tools_core)
