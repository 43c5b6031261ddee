# User store (users.db), view-project store (view.db) and tour store (tour.db).
target_sources(KalvoStore PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/crecordtable.h
  ${CMAKE_CURRENT_SOURCE_DIR}/projectwindowrows.h
  ${CMAKE_CURRENT_SOURCE_DIR}/tourprojectinfo.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cuserinfomanager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cuserinfomanager.h
  ${CMAKE_CURRENT_SOURCE_DIR}/cviewprojectinfomanager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/cviewprojectinfomanager.h
  ${CMAKE_CURRENT_SOURCE_DIR}/ctourinfomanager.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ctourinfomanager.h
)
torvik_add_test(tst_cuserinfomanager SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cuserinfomanager.cpp LIBS KalvoStore LABEL unit)
torvik_add_test(tst_cviewprojectinfomanager SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_cviewprojectinfomanager.cpp LIBS KalvoStore LABEL unit)
torvik_add_test(tst_ctourinfomanager SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_ctourinfomanager.cpp LIBS KalvoStore LABEL unit)
