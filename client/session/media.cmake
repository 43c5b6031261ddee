# Audio encoding and the private frame header writers.
target_sources(KalvoSession PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/g711.cpp ${CMAKE_CURRENT_SOURCE_DIR}/g711.h
  ${CMAKE_CURRENT_SOURCE_DIR}/privatehead.cpp ${CMAKE_CURRENT_SOURCE_DIR}/privatehead.h
  ${CMAKE_CURRENT_SOURCE_DIR}/kalvo_privatehead.cpp
)

torvik_add_test(tst_g711 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_g711.cpp
  LIBS KalvoCore LABEL unit)
torvik_add_test(tst_privatehead SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_privatehead.cpp
  LIBS KalvoCore LABEL unit)
