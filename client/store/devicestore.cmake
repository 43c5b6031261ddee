# Device store (devices.db) and the device list backup (devices.backup).
target_sources(KalvoStore PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/cdeviceinfomanager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cdeviceinfomanager.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cdevicelistbackup.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cdevicelistbackup.h
)
torvik_add_test(tst_cdeviceinfomanager SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cdeviceinfomanager.cpp LIBS KalvoStore LABEL unit)
torvik_add_test(tst_cdevicelistbackup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cdevicelistbackup.cpp LIBS KalvoStore LABEL unit)
