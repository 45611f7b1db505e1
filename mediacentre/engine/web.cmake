# The media centre's web side: the one verified opener, station and podcast
# lists, feeds and directory searches, episode downloads, show notes, OPML and
# the cloud text services. Outside XML is read by libxml2 without DTDs, entity
# expansion or network; show notes are cleaned by gumbo against an allow-list.
find_package(LibXml2 REQUIRED)
find_package(OpenSSL REQUIRED)
quilmo_pkg(GUMBO gumbo)
quilmo_pkg(ICU_UC icu-uc)
quilmo_pkg(HTTPLIB cpp-httplib)

quilmo_library(media_web_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/web_access.cpp
    ${CMAKE_CURRENT_LIST_DIR}/access_key.cpp
    ${CMAKE_CURRENT_LIST_DIR}/song_facts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/podcast_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/podcast_feeds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/podcast_search.cpp
    ${CMAKE_CURRENT_LIST_DIR}/station_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/station_search.cpp
    ${CMAKE_CURRENT_LIST_DIR}/playlist_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/podcast_downloads.cpp
    ${CMAKE_CURRENT_LIST_DIR}/show_notes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opml.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stream_submission.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transcription.cpp
  PUBLIC media_engine_core media_tools_core shell_core base_core platform_core LibXml2::LibXml2
  PRIVATE PkgConfig::GUMBO PkgConfig::ICU_UC OpenSSL::Crypto)

quilmo_test(media_web_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/engine_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/web_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/web_access_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/access_key_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/song_facts_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/podcast_text_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/podcast_feeds_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/station_files_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/station_search_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/playlist_files_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/podcast_downloads_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/show_notes_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/opml_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/transcription_tests.cpp
  LIBS media_web_core PkgConfig::HTTPLIB)

# The station directory shipped in the program's Data folder (the fall-back of an
# offline start): beside the programs in the build tree, and installed.
configure_file(${CMAKE_CURRENT_LIST_DIR}/data/radio_stations.json
  ${PROJECT_BINARY_DIR}/bin/Data/radio_stations.json COPYONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/data/radio_stations.json
  DESTINATION QuilmoApps/QuilmoMediaCentre/Data)
