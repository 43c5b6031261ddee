/*
 * Saves a bitmap of each playing pane at a fixed interval. onAutoCapture arms or stops the timer,
 * whose timeout runs captureAll; that walks the playing list, builds a path per pane with
 * capturePath and hands it to the current CGlobalLogic. Without a current logic a round does
 * nothing, and a pane whose folder name is unusable is passed over.
 */
#include "cautocapture.h"


#include <algorithm>

#include "cglobaldata.h"
#include "cgloballogic.h"
#include "recordtext.h"
#include "stampedname.h"
#include "userdatafolder.h"

namespace {
CAutoCapture* g_instance = nullptr;
}

CAutoCapture* CAutoCapture::instance()
{
    if (!g_instance)
        g_instance = new CAutoCapture;
    return g_instance;
}

void CAutoCapture::destroy()
{
    delete g_instance;
    // Reset, so that a later instance() builds a new object instead of returning the deleted one.
    g_instance = nullptr;
}

CAutoCapture::CAutoCapture(QObject* parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &CAutoCapture::captureAll);
}

CAutoCapture::~CAutoCapture() = default;

QString CAutoCapture::capturePath(const QString& deviceName, int channel) const
{
    // Channels count from 0 and folders from 1: channel 0 of "gate" gives gate_1.
    const QString folder = QStringLiteral("%1_%2").arg(deviceName).arg(channel + 1);
    // The device's name comes from the device: it must name one folder below the
    // capture folder and nothing else.
    if (!torvik::IsSafeFolderName(folder) || deviceName.contains(QLatin1String("..")))
        return QString();
    CGlobalLogic* logic = CGlobalLogic::current();
    const QString base = logic ? logic->getCapturePath() : QString();
    // One camera in two panes shares a folder, and all panes are taken in one pass.
    return torvik::NextStampedPath(base + QLatin1Char('/') + folder, QStringLiteral(".bmp"));
}

void CAutoCapture::onAutoCapture(bool on, int seconds)
{
    m_timer.stop();
    if (on)
        m_timer.start(std::max(seconds, 0) * 1000);
}

void CAutoCapture::captureAll()
{
    CGlobalLogic* logic = CGlobalLogic::current();
    if (!logic)
        return;
    for (const PlayWndRecord& pane : CGlobalData::instance()->playingList()) {
        Kalvo_DeviceInfo device;
        // Reads as an empty name if getDeviceInfo leaves the field alone.
        device.Name[0] = 0;
        logic->getDeviceInfo(pane.DeviceID, &device);
        const QString path = capturePath(recordtext::Text(device.Name), pane.Channel);
        if (path.isEmpty())
            continue;
        // Named so that the buffer outlives the call that takes its pointer.
        const QByteArray bytes = path.toLocal8Bit();
        logic->captureByWnd(pane.WndNo, 0, bytes.constData());
    }
}
