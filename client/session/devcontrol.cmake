# The device control module's talk sessions.
target_sources(KalvoSession PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/ctalksession.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ctalksession.h
)

torvik_add_test(tst_cdevcontrolmdl SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cdevcontrolmdl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/scriptedsocket.h ${CMAKE_CURRENT_SOURCE_DIR}/tests/livetestsupport.h
  LIBS KalvoCore LABEL unit)
