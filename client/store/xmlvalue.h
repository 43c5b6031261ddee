#pragma once

#include <cstdint>

namespace torvik::store {

// A decimal attribute text as a 32-bit value, 0 for a null text.
int32_t ReadXmlInt(const char* text);

}  // namespace torvik::store
