#pragma once

// TORVIK_RACE_DETECTOR: built with the race detector, whose annotations are then at hand.
#if defined(__SANITIZE_THREAD__)
#define TORVIK_RACE_DETECTOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TORVIK_RACE_DETECTOR 1
#endif
#endif
#ifdef TORVIK_RACE_DETECTOR
#include <sanitizer/tsan_interface.h>
#endif
