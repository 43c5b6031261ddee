#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies a zero-terminated text into a fixed text field of a record, zero-filling the
// rest. A text that does not fit with its terminator is refused and the field is left
// as it was. `source` may itself be a fixed field of sourceWidth bytes without a
// terminator.
inline bool CopyTextField(char* field, size_t width, const char* text, size_t sourceWidth = SIZE_MAX)
{
    if (!field || width == 0)
        return false;
    const size_t len = text ? strnlen(text, sourceWidth) : 0;
    if (len + 1 > width)
        return false;
    std::memset(field, 0, width);
    if (len)
        std::memcpy(field, text, len);
    return true;
}
