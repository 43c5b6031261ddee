#include "cconfiguremdl.h"

// Device configuration requests (263 and on); until they are built their codes are refused.
std::span<const CConfigureMdl::HandlerEntry> CConfigureMdl::ConfigHandlers()
{
    return {};
}
