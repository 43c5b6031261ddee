#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "cprocessbase.h"
#include "kalvo_client.h"

class ISocketInterFace;

// Worker module for device configuration: PTZ presets and tours with the library's
// PTZ caches, and the device configuration requests. Every request runs on the
// module's thread; a code without a handler is refused.
class CConfigureMdl : public CProcessBase
{
public:
    explicit CConfigureMdl(CProcessBase* parent);
    ~CConfigureMdl() override;

    int OnRequest(ModuleMessage& message) override;
    int OnNotify(ModuleMessage& message) override;
    int OnResponse(ModuleMessage& response, ModuleMessage& request) override;

    // A request handler: non-zero is the result the framework answers with, 0 means
    // the handler answered itself, will answer later or sends no answer.
    using Handler = int (CConfigureMdl::*)(ModuleMessage&);
    struct HandlerEntry
    {
        int32_t code;
        Handler handler;
    };
    // Each group of requests lists its own handlers in its own source file.
    static std::span<const HandlerEntry> PtzHandlers();
    static std::span<const HandlerEntry> ConfigHandlers();

protected:
    // The device of [10] with its adapter, for a handler that talks to the device:
    // false when the device is unknown, not logged in or has no adapter.
    struct DeviceLink
    {
        Kalvo_DeviceInfo device;
        ISocketInterFace* adapter = nullptr;
    };
    static bool LinkOf(const ModuleMessage& message, DeviceLink& out);

    void Answer(const ModuleMessage& request, int result);
    // Parks the request and asks the login module for the device; the answer runs it again.
    void ParkForLogin(const ModuleMessage& message);
    ModuleMessage Notification(int32_t code) const;

private:
    Handler FindHandler(int32_t code) const;

    // PTZ (cconfiguremdl_ptz.cpp).
    int OnSetPreset(ModuleMessage& message);
    int OnDeletePreset(ModuleMessage& message);
    int OnGotoPreset(ModuleMessage& message);
    int OnAddTourPreset(ModuleMessage& message);
    int OnRemoveTourPreset(ModuleMessage& message);
    int OnClearTour(ModuleMessage& message);
    int OnMove(ModuleMessage& message);
    int OnLens(ModuleMessage& message);
    int OnTour(ModuleMessage& message);
    enum class PresetCache { Add, Drop, Keep };
    int PresetCommand(ModuleMessage& message, PresetCache change);
    int TourPresetCommand(ModuleMessage& message, bool add);

    std::map<int32_t, Handler> m_handlers;
};
