# Playback and download tasks and the kept record search results.
target_sources(KalvoStore PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/crecordfilestore.cpp ${CMAKE_CURRENT_SOURCE_DIR}/crecordfilestore.h
)
torvik_add_test(tst_crecordfilestore SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_crecordfilestore.cpp LIBS KalvoStore LABEL unit)
