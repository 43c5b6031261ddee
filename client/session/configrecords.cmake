# Device configuration: the configuration library's instances and record types, and
# the device log's translation and paging.
target_sources(KalvoSession PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/cquorrelinstance.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cquorrelinstance.h
  ${CMAKE_CURRENT_SOURCE_DIR}/configrecords.cpp ${CMAKE_CURRENT_SOURCE_DIR}/configrecords.h
  ${CMAKE_CURRENT_SOURCE_DIR}/devicelogtranslator.cpp ${CMAKE_CURRENT_SOURCE_DIR}/devicelogtranslator.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cdevicelogpager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cdevicelogpager.h
)
target_link_libraries(KalvoSession PUBLIC Quorrel)

torvik_add_test(tst_devicelogtranslator SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_devicelogtranslator.cpp
  LIBS KalvoCore LABEL unit)
torvik_add_test(tst_configrecords SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_configrecords.cpp
  LIBS KalvoCore DevSimCore LABEL flow TIMEOUT 180)
target_include_directories(tst_configrecords PRIVATE ${CMAKE_SOURCE_DIR}/tools/devsim/tests)
target_sources(KalvoSession PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cconfiguremdlrecords.cpp)
