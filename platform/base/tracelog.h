#pragma once

// Trace lines of the library (kalvo.trace) and of the main program (torvik.trace).
// Off unless the logging rules turn them on, e.g. QT_LOGGING_RULES="kalvo.trace=true":
// the console of a program stays quiet by default.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcKalvoTrace)
Q_DECLARE_LOGGING_CATEGORY(lcTorvikTrace)
