# Decoding channels, the player helpers and the AVI writer.
set(decoding_dir ${CMAKE_CURRENT_SOURCE_DIR})
target_sources(KalvoSession PRIVATE
  ${decoding_dir}/cdecodechannel.cpp ${decoding_dir}/cdecodechannel.h
  ${decoding_dir}/cdecodesoftchannel.cpp ${decoding_dir}/cdecodesoftchannel.h
  ${decoding_dir}/playerutils.cpp ${decoding_dir}/playerutils.h
  ${decoding_dir}/aviwriter.cpp ${decoding_dir}/aviwriter.h
)
target_link_libraries(KalvoSession PUBLIC Fennic Sivvet KalvoRender)

torvik_add_test(tst_aviwriter SOURCES ${decoding_dir}/tests/tst_aviwriter.cpp
  LIBS KalvoCore DevSimCore LABEL unit)
torvik_add_test(tst_cplaywndtable SOURCES ${decoding_dir}/tests/tst_cplaywndtable.cpp
  LIBS KalvoCore LABEL unit)
torvik_add_test(tst_cdecodesoftchannel SOURCES ${decoding_dir}/tests/tst_cdecodesoftchannel.cpp
  LIBS KalvoCore DevSimCore LABEL unit)
