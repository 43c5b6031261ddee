# The preview tour thread.
target_sources(KalvoCore PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/cmonitorprocess.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cmonitorprocess.h
)

torvik_add_test(tst_cmonitorprocess SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cmonitorprocess.cpp
  LIBS KalvoCore LABEL unit)
