#pragma once

#include <cstdint>

// What the status widget reads of the system, in the units its figures use.
// The program's own figures are this process's; tests give a reader of their own.
class ISystemStateReader
{
public:
    virtual ~ISystemStateReader() = default;

    // Milliseconds since an arbitrary start; wraps at 32 bits.
    virtual uint32_t tickCount() = 0;
    virtual int processorCount() = 0;
    // This process's kernel and user time, in 100-nanosecond units.
    virtual bool processTimes(uint64_t& kernel, uint64_t& user) = 0;
    // The machine's idle, kernel (idle included) and user time, in 100-nanosecond units.
    virtual bool systemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user) = 0;
    // This process's resident memory in bytes.
    virtual bool workingSet(uint64_t& bytes) = 0;
};
