# The record module's housekeeping (its sources are listed with the other modules).
torvik_add_test(tst_crecordmdl SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_crecordmdl.cpp LIBS KalvoCore LABEL unit)
