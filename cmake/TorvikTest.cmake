# torvik_add_test(<name> SOURCES <files...> LIBS <targets...> [LABEL unit|gui|flow] [TIMEOUT s])
# Each test runs offscreen in a temporary application folder of its own.
# Test programs are built by the target torvik-tests (scripts/test), not by "all",
# which builds only what the application folder holds.
add_custom_target(torvik-tests)
set(TORVIK_TEST_ENV "TORVIK_TEST_BIN=${TORVIK_APPDIR};TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp:die_after_fork=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp")
function(torvik_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  add_dependencies(torvik-tests ${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  torvik_link_qt_handover(${name})
  if(T_LABEL STREQUAL "flow")
    target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/cmake/flowwaits.h)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS ${T_LABEL}
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${TORVIK_TEST_ENV}")
endfunction()

# torvik_add_xvfb_test(<name> <test target> [test functions...])
# Runs cases the offscreen platform cannot hold under a virtual X server of their own;
# nothing is added where xvfb-run is missing.
# torvik_add_xvfb_wm_test(<name> <test target> [test functions...])
# The same with the openbox window manager running on that server, for cases that
# depend on how a window manager stacks and places windows.
find_program(TORVIK_XVFB_RUN xvfb-run)
find_program(TORVIK_OPENBOX openbox)
find_program(TORVIK_XPROP xprop)
function(torvik_add_x_test name target)
  # Under the race detector the X platform's own D-Bus thread hands Qt's data to the
  # GUI thread through locks inside Qt that the detector cannot see.
  if(NOT TORVIK_XVFB_RUN OR TORVIK_SANITIZE STREQUAL "thread")
    return()
  endif()
  add_test(NAME ${name} COMMAND ${TORVIK_XVFB_RUN} -a -s "-screen 0 1600x1000x24" ${ARGN})
  get_test_property(${target} LABELS labels)
  get_test_property(${target} TIMEOUT timeout)
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}"
    TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;${TORVIK_TEST_ENV}")
endfunction()
function(torvik_add_xvfb_test name target)
  torvik_add_x_test(${name} ${target} $<TARGET_FILE:${target}> ${ARGN})
endfunction()
function(torvik_add_xvfb_wm_test name target)
  if(TORVIK_OPENBOX AND TORVIK_XPROP)
    torvik_add_x_test(${name} ${target} sh ${CMAKE_SOURCE_DIR}/cmake/withwm.sh $<TARGET_FILE:${target}> ${ARGN})
  endif()
endfunction()
