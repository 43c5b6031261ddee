# Local-recording, alarm settings, alarm link and backup plan stores.
target_sources(KalvoStore PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/xmlvalue.cpp ${CMAKE_CURRENT_SOURCE_DIR}/xmlvalue.h
  ${CMAKE_CURRENT_SOURCE_DIR}/localrecordfileinfo.h
  ${CMAKE_CURRENT_SOURCE_DIR}/localrecordplan.h
  ${CMAKE_CURRENT_SOURCE_DIR}/alarmchannelsettings.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cstoragemanager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cstoragemanager.h
  ${CMAKE_CURRENT_SOURCE_DIR}/calarmmanager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/calarmmanager.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cxmlalarmlinkage.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cxmlalarmdevice.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cxmlalarmlinkmanager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cxmlalarmlinkmanager.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cxmlbackupchannel.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cxmlbackupdisk.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cxmlbackupperiod.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cxmlbackupweek.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cxmlbackupmanager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cxmlbackupmanager.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cxmlbackupperiodtimemanager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cxmlbackupperiodtimemanager.h
)

torvik_add_test(tst_cstoragemanager SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cstoragemanager.cpp LIBS KalvoStore LABEL unit)
torvik_add_test(tst_calarmmanager SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_calarmmanager.cpp LIBS KalvoStore LABEL unit)
torvik_add_test(tst_cxmlalarmlinkmanager SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cxmlalarmlinkmanager.cpp LIBS KalvoStore LABEL unit)
torvik_add_test(tst_cxmlbackupmanager SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cxmlbackupmanager.cpp LIBS KalvoStore LABEL unit)
target_compile_definitions(tst_cxmlalarmlinkmanager PRIVATE TORVIK_STORE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
target_compile_definitions(tst_cxmlbackupmanager PRIVATE TORVIK_STORE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
