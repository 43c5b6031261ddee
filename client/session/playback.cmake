# Playback module and sessions.
torvik_add_test(tst_cplaybacksession SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cplaybacksession.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/scriptedsocket.h ${CMAKE_CURRENT_SOURCE_DIR}/tests/livetestsupport.h
  LIBS KalvoCore LABEL unit)
