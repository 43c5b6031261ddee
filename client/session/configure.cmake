# The configuration module's request groups.
target_sources(KalvoSession PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/cconfiguremdl_ptz.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/cconfigurerequests.cpp
)

torvik_add_test(tst_cconfiguremdl SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cconfiguremdl.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/scriptedsocket.h ${CMAKE_CURRENT_SOURCE_DIR}/tests/livetestsupport.h
  LIBS KalvoCore LABEL unit)
torvik_add_test(tst_cdevicestrands SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cdevicestrands.cpp
  LIBS KalvoCore LABEL unit)
