# PC recording settings and the window record plans.
target_sources(KalvoApi PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kalvo_recordplan.cpp)

torvik_add_test(tst_recordplan SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_recordplan.cpp LIBS KalvoCore LABEL unit)
torvik_add_test(tst_recordplanflow SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_recordplanflow.cpp
  LIBS KalvoCore DevSimCore KalvoRenderWidget LABEL flow TIMEOUT 120)
