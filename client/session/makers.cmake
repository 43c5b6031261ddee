# The other makers' device adapters, over their libraries' stand-ins.
target_sources(KalvoSession PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/adapterhelpers.cpp ${CMAKE_CURRENT_SOURCE_DIR}/adapterhelpers.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cdhconnect.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cdhconnect.h
  ${CMAKE_CURRENT_SOURCE_DIR}/crecordlessconnect.cpp ${CMAKE_CURRENT_SOURCE_DIR}/crecordlessconnect.h
  ${CMAKE_CURRENT_SOURCE_DIR}/chkconnect.cpp ${CMAKE_CURRENT_SOURCE_DIR}/chkconnect.h
  ${CMAKE_CURRENT_SOURCE_DIR}/convifconnect.cpp ${CMAKE_CURRENT_SOURCE_DIR}/convifconnect.h
)
target_link_libraries(KalvoSession PUBLIC DhNet DhPlay HkNet PlayM4 OnvifC)

foreach(adapter cdhconnect chkconnect convifconnect)
  torvik_add_test(tst_${adapter} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_${adapter}.cpp
    LIBS KalvoCore DevSimCore LABEL unit TIMEOUT 120)
  target_include_directories(tst_${adapter} PRIVATE ${CMAKE_SOURCE_DIR}/tools/devsim/tests)
endforeach()
