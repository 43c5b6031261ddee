/*
 * Turns decimal text into an int32_t and leaves the caller's errno as it was.
 */
#include "xmlvalue.h"

#include <cerrno>
#include <cstdlib>

namespace torvik::store {

int32_t ReadXmlInt(const char* text)
{
    if (!text)
        return 0;
    const int saved = errno;
    const long long value = std::strtoll(text, nullptr, 10);
    errno = saved;
    // Keeps the low 32 bits, so "4294967295" gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

}  // namespace torvik::store
