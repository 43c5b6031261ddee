# PTZ, talk, reboot, clock and alarms: the device control exports and their flows.
torvik_add_test(tst_ptzflow SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_ptzflow.cpp
  LIBS KalvoCore DevSimCore KalvoRenderWidget LABEL flow TIMEOUT 120)
