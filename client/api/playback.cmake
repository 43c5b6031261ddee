# Record search, playback windows and downloads.
target_sources(KalvoApi PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kalvo_playback.cpp)

torvik_add_test(tst_playbackflow SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_playbackflow.cpp
  LIBS KalvoCore DevSimCore KalvoRenderWidget LABEL flow TIMEOUT 240)
torvik_add_test(tst_playbackcrowd SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_playbackcrowd.cpp
  LIBS KalvoCore DevSimCore KalvoRenderWidget LABEL flow TIMEOUT 300)
torvik_add_test(tst_localplaynoapp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_localplaynoapp.cpp
  LIBS KalvoCore DevSimCore LABEL flow)
