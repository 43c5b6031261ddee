# The recordings of this computer: queries and the conversion to AVI.
target_sources(KalvoApi PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kalvo_localrecord.cpp)

torvik_add_test(tst_localrecord SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_localrecord.cpp
  LIBS KalvoCore DevSimCore LABEL unit)
