#pragma once

#include "isystemstatereader.h"

// The status widget's figures from /proc: /proc/self/stat and /proc/self/statm for
// this process, /proc/stat for the machine.
class CProcStateReader : public ISystemStateReader
{
public:
    uint32_t tickCount() override;
    int processorCount() override;
    bool processTimes(uint64_t& kernel, uint64_t& user) override;
    bool systemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user) override;
    bool workingSet(uint64_t& bytes) override;
};
