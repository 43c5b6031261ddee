#include "cconfiguremdl.h"

#include "cdeviceinfomanager.h"
#include "csessionstate.h"
#include "isocketinterface.h"
#include "messagenames.h"

CConfigureMdl::CConfigureMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
{
    for (auto group : {PtzHandlers(), ConfigHandlers()}) {
        for (const HandlerEntry& entry : group)
            m_handlers[entry.code] = entry.handler;
    }
}

CConfigureMdl::~CConfigureMdl() = default;

CConfigureMdl::Handler CConfigureMdl::FindHandler(int32_t code) const
{
    auto it = m_handlers.find(code);
    return it == m_handlers.end() ? nullptr : it->second;
}

int CConfigureMdl::OnRequest(ModuleMessage& message)
{
    const Handler handler = FindHandler(message.Code());
    return handler ? (this->*handler)(message) : -1;
}

int CConfigureMdl::OnNotify(ModuleMessage&)
{
    return 0;
}

int CConfigureMdl::OnResponse(ModuleMessage& response, ModuleMessage& request)
{
    ModuleMessage parked;
    if (TakeParkedMessage(request.w[msgword::kParkedKey], parked) != 0)
        return 0;
    if (response.Code() != msgcode::kLoginDevice)
        return 0;
    // 100 is a fresh login, 1 a device that was logged in already; only a device that
    // is online now runs the request, or it would be parked again and again.
    const int32_t result = response.w[msgword::kResult];
    const bool online = (result == 1 || result == 100) &&
                        CSessionState::GetInstance()->GetDeviceLinkState(parked.w[msgword::kDevice]) ==
                            CSessionState::kLinkOnline;
    if (!online) {
        Answer(parked, -1);
        return 0;
    }
    const Handler handler = FindHandler(parked.Code());
    const int answer = handler ? (this->*handler)(parked) : -1;
    if (answer != 0)
        Answer(parked, answer);
    return 0;
}

bool CConfigureMdl::LinkOf(const ModuleMessage& message, DeviceLink& out)
{
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(message.w[msgword::kDevice], &out.device))
        return false;
    if (out.device.LoginHandle <= 0)
        return false;
    out.adapter = GetSocketInterFace(out.device.DeviceType, out.device.Vendor);
    return out.adapter != nullptr;
}

void CConfigureMdl::Answer(const ModuleMessage& request, int result)
{
    ModuleMessage answer;
    MakeResponse(request, answer, result);
    SendModuleMessage(answer);
}

void CConfigureMdl::ParkForLogin(const ModuleMessage& message)
{
    const int key = ParkMessage(message);
    ModuleMessage login = message;
    login.w[msgword::kCode] = msgcode::kLoginDevice;
    login.w[msgword::kKind] = kKindRequest;
    login.w[msgword::kParkedKey] = key;
    login.w[ModuleMessage::kSenderWord] = kModuleConfigure;
    login.w[ModuleMessage::kTargetWord] = kModuleLogin;
    SendModuleMessage(login);
}

ModuleMessage CConfigureMdl::Notification(int32_t code) const
{
    ModuleMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindNotify;
    m.w[ModuleMessage::kSenderWord] = kModuleRouter;
    m.w[ModuleMessage::kTargetWord] = kModuleUpper;
    return m;
}
