# PTZ, talk, reboot, clock and alarms: the device control exports and their flows.
target_sources(KalvoApi PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/cdevctrlhandle.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cdevctrlhandle.h
  ${CMAKE_CURRENT_SOURCE_DIR}/kalvo_devcontrol.cpp
)
torvik_add_test(tst_ptzflow SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_ptzflow.cpp
  LIBS KalvoCore DevSimCore KalvoRenderWidget LABEL flow TIMEOUT 120)
torvik_add_test(tst_calarmhandle SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_calarmhandle.cpp LIBS KalvoCore LABEL unit)
torvik_add_test(tst_alarmsettings SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_alarmsettings.cpp LIBS KalvoCore LABEL unit)
torvik_add_test(tst_devcontrolflow SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_devcontrolflow.cpp
  LIBS KalvoCore DevSimCore LABEL flow TIMEOUT 240)
