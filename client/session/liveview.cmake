# Live sessions and the live-view module's helpers.
target_sources(KalvoSession PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/csessionbase.h
  ${CMAKE_CURRENT_SOURCE_DIR}/crealsession.cpp ${CMAKE_CURRENT_SOURCE_DIR}/crealsession.h
  ${CMAKE_CURRENT_SOURCE_DIR}/diskspace.cpp ${CMAKE_CURRENT_SOURCE_DIR}/diskspace.h
)

torvik_add_test(tst_crealsession SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_crealsession.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fakedecodechannel.h ${CMAKE_CURRENT_SOURCE_DIR}/tests/scriptedsocket.h
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/livetestsupport.h
  LIBS KalvoCore LABEL unit)
torvik_add_test(tst_cmonitormdl SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cmonitormdl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/fakedecodechannel.h ${CMAKE_CURRENT_SOURCE_DIR}/tests/scriptedsocket.h
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/livetestsupport.h
  LIBS KalvoCore LABEL unit)
