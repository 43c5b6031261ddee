#pragma once

// Given to every flow test before its own includes. A flow test waits on the real library and
// simulator, beside the whole suite on a small loaded machine: QtTest's 5 s default wait for a
// condition is too short there. A wait that holds returns at once, so only failures take longer.
#include <QtTest/qtestcase.h>

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)
