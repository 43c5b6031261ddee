#pragma once

#include "clientmessage.h"

// Module ids: values of words 143 (sender) and 144 (target).
enum ModuleId : int32_t {
    kModuleRouter = 0,
    kModuleMonitor = 1,
    kModuleDevControl = 2,
    kModulePlayback = 3,
    kModuleConfigure = 4,
    kModuleUpper = 6,
    kModuleLogin = 7,
};

// A ClientMessage carried inside the module layer with its sender and target (580 bytes).
struct ModuleMessage : MessageWords<145>
{
    static constexpr int kSenderWord = 143;
    static constexpr int kTargetWord = 144;

    int32_t Code() const { return w[0]; }
    int32_t Kind() const { return w[1]; }
    int32_t Id() const { return w[2]; }
    int32_t Sender() const { return w[kSenderWord]; }
    int32_t Target() const { return w[kTargetWord]; }

    static ModuleMessage FromClient(const ClientMessage& m)
    {
        ModuleMessage out;
        std::memcpy(out.w, m.w, sizeof m.w);
        std::memcpy(out.ptr, m.ptr, sizeof m.ptr);
        return out;
    }

    ClientMessage ToClient() const
    {
        ClientMessage out;
        std::memcpy(out.w, w, sizeof out.w);
        std::memcpy(out.ptr, ptr, sizeof ptr);
        return out;
    }
};

static_assert(sizeof(ModuleMessage::w) == 580, "ModuleMessage words are 580 bytes");

// The module that serves a code coming from the client interface layer.
constexpr int32_t TargetModuleForCode(int32_t code)
{
    if (code >= 152 && code <= 199) return kModuleMonitor;
    if (code >= 202 && code <= 249) return kModuleLogin;
    if (code >= 252 && code <= 349) return kModuleConfigure;
    if (code >= 352 && code <= 399) return kModuleDevControl;
    if (code >= 402 && code <= 499) return kModulePlayback;
    return kModuleRouter;
}
