#include "cdeviceconfigpanel.h"

#include <QVBoxLayout>

#include <cstring>

#include "cgloballogic.h"
#include "chomewidget.h"
#include "functionids.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"
#include "kalvo_client.h"

CDeviceConfigPanel::CDeviceConfigPanel(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("DeviceConfigPanel"));
    initConfig(0, &DeviceConfigContext::ability, DeviceConfigContext::kAbilitySize);
    auto* layout = new QVBoxLayout(this);
    const QString titles[3] = {tr("General Config"), tr("Alarm Config"), tr("Storage Config")};
    CButtonPanel** groups[3] = {&m_general, &m_alarm, &m_storage};
    for (int i = 0; i < 3; ++i) {
        auto* g = new CButtonPanel(this);
        g->setTitle(titles[i]);
        g->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(g);
        g->setEnabled(false);
        connect(g, &CButtonPanel::btnClicked, this, &CDeviceConfigPanel::functionSelected);
        *groups[i] = g;
    }
}

CButtonPanel* CDeviceConfigPanel::group(int group) const
{
    switch (group) {
    case General: return m_general;
    case Alarm: return m_alarm;
    case Storage: return m_storage;
    default: return nullptr;
    }
}

void CDeviceConfigPanel::addButton(int group, const QString& text, const QString& tip, QIcon icon, int id,
                                   QString name)
{
    CButtonPanel* g = this->group(group);
    if (!g)
        return;
    // Wide enough for "Channel Manager" in one line at the skin's font.
    g->addButton(text, tip, icon, id, 120, 100, name);
    m_groupOf.insert(id, g);
    if (!m_offered.contains(id))
        g->setButtonHidden(id, true);
}

void CDeviceConfigPanel::offer(int id, bool shown)
{
    if (CButtonPanel* g = m_groupOf.value(id))
        g->setButtonHidden(id, !(shown && m_offered.contains(id)));
}

void CDeviceConfigPanel::setGroupsEnabled(bool enabled)
{
    m_general->setEnabled(enabled);
    m_alarm->setEnabled(enabled);
    m_storage->setEnabled(enabled);
}

void CDeviceConfigPanel::onBindDeviceChannel(long deviceId, int channel)
{
    setGroupsEnabled(deviceId > 0);
    m_boundDevice = deviceId;
    if (deviceId <= 0)
        return;
    const bool c = channel >= 0;
    Kalvo_DeviceInfo info;
    CGlobalLogic::instance()->getDeviceInfo(int32_t(deviceId), &info);
    setGroupsEnabled(info.Vendor == 0);
    const bool t = info.DeviceType == DeviceConfigContext::kCamera;
    auto a = [](int byte) { return DeviceConfigContext::can(byte); };
    const int nan = DeviceConfigContext::analogChannels;
    const int nai = DeviceConfigContext::alarmInputs;
    const int nao = DeviceConfigContext::alarmOutputs;
    const int ch = channel;
    offer(ConfigFunctionId::Network, !c || t);
    offer(ConfigFunctionId::EncodeConfig, t || (c && (a(119) || ch < nan)));
    offer(ConfigFunctionId::PtzConfig, c && nan != 0 && a(74));
    offer(ConfigFunctionId::CameraParam, t);
    offer(ConfigFunctionId::SystemConfig, !c || t);
    offer(ConfigFunctionId::VersionInfo, !c || t);
    offer(ConfigFunctionId::ToolManager, !c || t);
    offer(ConfigFunctionId::ChannelManager, !c);
    offer(ConfigFunctionId::Overlay, true);
    offer(ConfigFunctionId::Abnormality, !c || t);
    offer(ConfigFunctionId::VideoDetect, c || t);
    offer(ConfigFunctionId::AlarmInput, (a(10) || a(11)) && (c || t) && (ch < nai || (ch > nai && ch >= nan)));
    offer(ConfigFunctionId::AlarmOutput, a(10) && (!c || t) && nao > 0);
    offer(ConfigFunctionId::DiskManager, !c || t);
    offer(ConfigFunctionId::RecordConfig, c || t);
    offer(ConfigFunctionId::SnapConfig, c || t);

    DeviceConfigContext::deviceId = deviceId;
    DeviceConfigContext::alarmOutputs = info.AlarmChan;
    DeviceConfigContext::analogChannels = info.AnalogChan;
    DeviceConfigContext::digitalChannels = info.DigitalChan;
    std::memcpy(DeviceConfigContext::cloudId, info.CloudID, sizeof DeviceConfigContext::cloudId);
    DeviceConfigContext::channel = channel;
    DeviceConfigContext::alarmInputs = info.AlarmInputChan;
    DeviceConfigContext::deviceType = info.DeviceType;
    emit getConfig(0, configBuffer(), configSize());
}

void CDeviceConfigPanel::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const bool c = DeviceConfigContext::channel >= 0;
    const bool t = DeviceConfigContext::isCamera();
    auto a = [](int byte) { return DeviceConfigContext::can(byte); };
    const int ch = DeviceConfigContext::channel;
    const int nan = DeviceConfigContext::analogChannels;
    offer(ConfigFunctionId::PtzConfig, c && nan != 0 && a(74));
    offer(ConfigFunctionId::VideoDetect, (c || t) && (a(7) || a(8) || a(9) || a(17)));
    offer(ConfigFunctionId::AlarmInput, (a(10) || a(11)) && (c || t) && (ch < DeviceConfigContext::alarmInputs || ch >= nan));
    offer(ConfigFunctionId::AlarmOutput, a(10) && (!c || t) && DeviceConfigContext::alarmOutputs > 0);
    offer(ConfigFunctionId::EncodeConfig, t || (c && ch < nan));
    offer(ConfigFunctionId::SnapConfig, c && nan != 0 && a(2));
    offer(ConfigFunctionId::ChannelManager, !c);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CDeviceConfigPanel::onNotifyUpdateResult(int type, int result)
{
    if (type != configType())
        return;
    // The ability record has no name of its own: the text starts with what failed.
    setDisabled(false);
    FancyMessageBox::showMessage(tr("Get Config") + QLatin1Char(' ') + CGlobalLogic::errorString(result));
}

void CDeviceConfigPanel::onUpdateDeviceUpgradeProgress(long deviceId, long handle, int mode, int progress, int state,
                                                       int error)
{
    CLoadingWidget::onUpdateDeviceUpgradeProgress(deviceId, handle, mode, progress, state, error);
    if (deviceId == m_boundDevice)
        setGroupsEnabled(false);
}
