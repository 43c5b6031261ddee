# Saved view projects, tour projects and the preview tour.
target_sources(KalvoApi PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kalvo_tour.cpp)

torvik_add_test(tst_tourexports SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_tourexports.cpp LIBS KalvoCore LABEL unit)
torvik_add_test(tst_tourflow SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_tourflow.cpp
  LIBS KalvoCore DevSimCore KalvoRenderWidget LABEL flow TIMEOUT 120)

# The preview tour thread.
target_sources(KalvoApi PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/cmonitorprocess.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cmonitorprocess.h
)
torvik_add_test(tst_cmonitorprocess SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cmonitorprocess.cpp
  LIBS KalvoCore LABEL unit)
