/*
 * Defines both trace categories, each enabled from critical level up.
 */
#include "tracelog.h"

Q_LOGGING_CATEGORY(lcKalvoTrace, "kalvo.trace", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcTorvikTrace, "torvik.trace", QtCriticalMsg)
