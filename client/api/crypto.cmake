# Password ciphers, path and text helpers, and the reachability ping.
target_sources(KalvoCore PRIVATE
  ciphers.cpp ciphers.h
  pathhelpers.cpp pathhelpers.h
  pinghost.cpp pinghost.h
)

torvik_add_test(tst_ciphers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_ciphers.cpp LIBS KalvoCore LABEL unit)
torvik_add_test(tst_pathhelpers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_pathhelpers.cpp LIBS KalvoCore LABEL unit)
torvik_add_test(tst_pinghost SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_pinghost.cpp LIBS KalvoCore LABEL unit)
