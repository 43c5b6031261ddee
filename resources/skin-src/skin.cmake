# The skin "default": skin.xml and style.ss copied, and every picture of pictures.list
# rendered from its drawing at build time, into the application folder's skin/default/.
# Pictures listed with "qrc:" are rendered beside the build and compiled into the target
# given as SKIN_TARGET. A missing drawing fails the build.
set(SKIN_SRC ${CMAKE_CURRENT_LIST_DIR})
set(SKIN_SHIPPED ${CMAKE_SOURCE_DIR}/resources/skin/default)
set(SKIN_OUT ${TORVIK_APPDIR}/skin/default)
set(SKIN_QRC_OUT ${CMAKE_BINARY_DIR}/skin-pictures)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SKIN_SRC}/pictures.list)

find_program(FFMPEG_PROGRAM ffmpeg REQUIRED)
file(STRINGS ${SKIN_SRC}/pictures.list skin_lines)
set(skin_outputs)
set(skin_qrc_files)
set(skin_drawings)
foreach(line IN LISTS skin_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 target)
  list(GET fields 1 drawing)
  string(STRIP "${target}" target)
  string(STRIP "${drawing}" drawing)
  list(APPEND skin_drawings ${SKIN_SRC}/${drawing})
  if(target MATCHES "^qrc:(.*)$")
    list(APPEND skin_outputs ${SKIN_QRC_OUT}/${CMAKE_MATCH_1})
    list(APPEND skin_qrc_files ${SKIN_QRC_OUT}/${CMAKE_MATCH_1})
  else()
    list(APPEND skin_outputs ${SKIN_OUT}/${target})
  endif()
endforeach()
# A drawing that is listed but missing stays a dependency of nothing: the tool reports it.
set(skin_present_drawings)
foreach(d IN LISTS skin_drawings)
  if(EXISTS ${d})
    list(APPEND skin_present_drawings ${d})
  endif()
endforeach()

add_custom_command(
  OUTPUT ${skin_outputs}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=exitcode=0
          $<TARGET_FILE:torvik-skinrender> ${SKIN_SRC}/pictures.list ${SKIN_SRC} ${SKIN_OUT} ${SKIN_QRC_OUT} ${FFMPEG_PROGRAM}
  DEPENDS torvik-skinrender ${SKIN_SRC}/pictures.list ${skin_present_drawings}
  COMMENT "Rendering the skin's pictures"
  VERBATIM)

add_custom_command(
  OUTPUT ${SKIN_OUT}/skin.xml ${SKIN_OUT}/style.ss
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SKIN_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SKIN_SHIPPED}/skin.xml ${SKIN_SHIPPED}/style.ss ${SKIN_OUT}
  DEPENDS ${SKIN_SHIPPED}/skin.xml ${SKIN_SHIPPED}/style.ss
  VERBATIM)

add_custom_target(skin_default ALL DEPENDS ${skin_outputs} ${SKIN_OUT}/skin.xml ${SKIN_OUT}/style.ss)

qt_add_resources(${SKIN_TARGET} "skin_pictures" PREFIX "/" BASE ${SKIN_QRC_OUT} FILES ${skin_qrc_files})
add_dependencies(${SKIN_TARGET} skin_default)
