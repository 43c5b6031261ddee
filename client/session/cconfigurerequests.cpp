/*
 * Hands out the table that pairs device configuration message codes with member functions; all the
 * codes here lead to one handler, OnConfigRequest.
 */
#include "cconfiguremdl.h"

#include "messagenames.h"

// Device configuration requests; their handlers live in cconfiguremdlrecords.cpp.
std::span<const CConfigureMdl::HandlerEntry> CConfigureMdl::ConfigHandlers()
{
    // Static storage keeps the entries alive after the return, which the span needs because it
    // only points at them.
    static constexpr HandlerEntry kHandlers[] = {
        {msgcode::kReadConfig, &CConfigureMdl::OnConfigRequest},
        {msgcode::kSaveConfig, &CConfigureMdl::OnConfigRequest},
        {msgcode::kReadBitRates, &CConfigureMdl::OnConfigRequest},
        {msgcode::kReadBitRatesByFrame, &CConfigureMdl::OnConfigRequest},
        {msgcode::kReadChannelNames, &CConfigureMdl::OnConfigRequest},
        {msgcode::kUpgrade, &CConfigureMdl::OnConfigRequest},
        {msgcode::kSetFishEye, &CConfigureMdl::OnConfigRequest},
        {msgcode::kDropConfigSession, &CConfigureMdl::OnConfigRequest},
        {msgcode::kDeviceLog, &CConfigureMdl::OnConfigRequest},
    };
    return kHandlers;
}
