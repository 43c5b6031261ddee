/*
 * Shows the configuration functions of the bound device or channel as three groups of buttons and
 * decides which are visible. Binding fills DeviceConfigContext, makes a first choice from the
 * device's own record and requests the ability record; its answer makes the final choice and
 * enables the groups, while a failed read enables them on the first choice. Both go by m_usable,
 * which the binding sets and an upgrade clears. Buttons have to be added before the binding whose
 * offers should apply to them.
 */
#include "cdeviceconfigpanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QVBoxLayout>

#include <cstring>

#include "cgloballogic.h"
#include "chomewidget.h"
#include "functionids.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"
#include "kalvo_client.h"

namespace {

constexpr int kButtonSize = 100;
// Kept free on each side, which leaves a caption 100 - 2 * 4 = 92 pixels a line.
constexpr int kCaptionMargin = 4;
constexpr int kColumns = 5;

// A caption wider than its button breaks at its last blank that lets the first line fit.
QString CaptionLines(const QString& text, int width, const QFontMetrics& metrics)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Going from right to left gives the first line as many words as fit; the second is not
    // measured. The loop must end at blank 0: the next search would start from -1, which Qt takes
    // as the last character, and would go round again.
    for (qsizetype blank = text.lastIndexOf(QLatin1Char(' ')); blank > 0; blank = text.lastIndexOf(QLatin1Char(' '), blank - 1))
        if (metrics.horizontalAdvance(text.left(blank)) <= width)
            return text.left(blank) + QLatin1Char('\n') + text.mid(blank + 1);
    return text;
}

}  // namespace

CDeviceConfigPanel::CDeviceConfigPanel(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("DeviceConfigPanel"));
    // The page's own buffer serves as the shared ability record: DeviceConfigContext::ability
    // receives its address.
    initConfig(0, &DeviceConfigContext::ability, DeviceConfigContext::kAbilitySize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString titles[3] = {tr("General Config"), tr("Alarm Config"), tr("Storage Config")};
    CButtonPanel** groups[3] = {&m_general, &m_alarm, &m_storage};
    for (int i = 0; i < 3; ++i) {
        auto* g = new CButtonPanel(this);
        g->setTitle(titles[i]);
        g->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(g);
        g->setEnabled(false);
        // Two rows of general buttons keep every caption whole in a 1080 x 720 window.
        g->setColumns(kColumns);
        g->setCompact();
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
    // A group number outside the three drops the button, and offer() then ignores its id.
    if (!g)
        return;
    g->addButton(CaptionLines(text, kButtonSize - 2 * kCaptionMargin, fontMetrics()), tip, icon, id, kButtonSize,
                 kButtonSize, name);
    m_groupOf.insert(id, g);
    // m_offered is the upper limit: an id not in it stays hidden here and in offer(), whatever the
    // device can do.
    if (!m_offered.contains(id))
        g->setButtonHidden(id, true);
}

void CDeviceConfigPanel::offer(int id, bool shown)
{
    // An id without a button gives null and is skipped, so callers need not know which were added.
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
    // The buttons wait until the ability record has decided the last of them, so that
    // none moves under the pointer once it can be clicked.
    setGroupsEnabled(false);
    // Noted even for an id of 0 or less, so that upgrade reports of the former device no longer
    // match.
    m_boundDevice = deviceId;
    m_usable = false;
    if (deviceId <= 0)
        return;
    const bool c = channel >= 0;
    Kalvo_DeviceInfo info;
    CGlobalLogic::instance()->getDeviceInfo(int32_t(deviceId), &info);
    // With another vendor value the offers are still worked out, but the groups stay disabled
    // after the read too.
    m_usable = info.Vendor == 0;
    // The offers are this device's from the start: the counts come from its record, and
    // the abilities stay unknown until its own ability record is read, which may fail.
    DeviceConfigContext::deviceId = deviceId;
    DeviceConfigContext::alarmOutputs = info.AlarmChan;
    DeviceConfigContext::analogChannels = info.AnalogChan;
    DeviceConfigContext::digitalChannels = info.DigitalChan;
    std::memcpy(DeviceConfigContext::cloudId, info.CloudID, sizeof DeviceConfigContext::cloudId);
    DeviceConfigContext::channel = channel;
    DeviceConfigContext::alarmInputs = info.AlarmInputChan;
    DeviceConfigContext::deviceType = info.DeviceType;
    // The record still holds what was read for the former binding.
    std::memset(configBuffer(), 0, size_t(configSize()));
    const bool t = info.DeviceType == DeviceConfigContext::kCamera;
    auto a = [](int byte) { return DeviceConfigContext::can(byte); };
    const int nan = DeviceConfigContext::analogChannels;
    const int nai = DeviceConfigContext::alarmInputs;
    const int nao = DeviceConfigContext::alarmOutputs;
    const int ch = channel;
    // Here c means that a channel is bound and t that the device is a camera. Another device bound
    // with channel -1 is offered network and disks but no recording, its channel 0 the reverse,
    // and a camera all three.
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
    // Sent after the context is set, because isMine compares the answer with it.
    emit getConfig(0, configBuffer(), configSize());
}

void CDeviceConfigPanel::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    // An answer for a former binding is dropped whole: neither offers nor groups change.
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const bool c = DeviceConfigContext::channel >= 0;
    const bool t = DeviceConfigContext::isCamera();
    auto a = [](int byte) { return DeviceConfigContext::can(byte); };
    const int ch = DeviceConfigContext::channel;
    const int nan = DeviceConfigContext::analogChannels;
    // The choice is made again now that the abilities are read. Without analog channels neither
    // the PTZ nor the snapshot button is offered, whatever the abilities.
    offer(ConfigFunctionId::PtzConfig, c && nan != 0 && a(74));
    offer(ConfigFunctionId::VideoDetect, (c || t) && (a(7) || a(8) || a(9) || a(17)));
    offer(ConfigFunctionId::AlarmInput, (a(10) || a(11)) && (c || t) && (ch < DeviceConfigContext::alarmInputs || ch >= nan));
    offer(ConfigFunctionId::AlarmOutput, a(10) && (!c || t) && DeviceConfigContext::alarmOutputs > 0);
    offer(ConfigFunctionId::EncodeConfig, t || (c && ch < nan));
    offer(ConfigFunctionId::SnapConfig, c && nan != 0 && a(2));
    offer(ConfigFunctionId::ChannelManager, !c);
    // The rows take their places now, not at the next pass of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // False if an upgrade was reported while the read was under way, so the groups then stay
    // disabled.
    setGroupsEnabled(m_usable);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

// The base's version is not called, as it would disable the page and lay the cover over it; here
// the buttons offered at binding remain in use.
void CDeviceConfigPanel::onNotifyUpdateResult(int type, int result)
{
    if (type != configType())
        return;
    // The ability record has no name of its own: the text starts with what failed.
    setDisabled(false);
    setGroupsEnabled(m_usable);  // as the binding decided them
    FancyMessageBox::showMessage(tr("Get Config") + QLatin1Char(' ') + CGlobalLogic::errorString(result));
}

void CDeviceConfigPanel::onUpdateDeviceUpgradeProgress(long deviceId, long handle, int mode, int progress, int state,
                                                       int error)
{
    CLoadingWidget::onUpdateDeviceUpgradeProgress(deviceId, handle, mode, progress, state, error);
    // A report counts whatever its state. Clearing m_usable matters as much as disabling the
    // groups, since an ability answer still on its way would otherwise enable them again.
    if (deviceId == m_boundDevice) {
        m_usable = false;  // until the next binding
        setGroupsEnabled(false);
    }
}
