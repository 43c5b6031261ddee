#pragma once

// The configuration pages' flows: the shell's simulated site with the host of
// function 13 bound to a simulated device, the device's stored records read back
// through the simulator's control port, and the toast's last text. For tests that
// link the configuration framework (or a page folder) beside the kit.
#include <algorithm>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

#include "cdeviceconfigpanel.h"
#include "cdeviceconfigwidget.h"
#include "cfuncwidgetmanager.h"
#include "chomewidget.h"
#include "configrecord.h"
#include "csavequeue.h"
#include "devconfighost.h"
#include "deviceconfigcontext.h"
#include "deviceconfigtypes.h"
#include "fancymessagebox.h"
#include "functionids.h"
#include "gallery.h"
#include "shellflow.h"

class ConfigFlow
{
public:
    // Devices 0 (recorder, 4 channels, type 0) and 1 (camera, type 2) of the shell's site.
    // more: further changes to the fleet.
    bool start(std::function<void(QList<SSimDeviceConfig>&)> more = {})
    {
        RegisterDeviceConfigHost();
        m_flow.editFleet = [more](QList<SSimDeviceConfig>& devices) {
            devices[0].alarmIn = 4;
            devices[0].alarmOut = 2;
            devices[1].alarmIn = 1;
            devices[1].alarmOut = 1;
            if (more)
                more(devices);
        };
        return m_flow.start() && m_flow.waitConnected() && openHost();
    }

    // The host of function 13, made anew when a test has deleted it.
    bool openHost()
    {
        m_host = qobject_cast<CDeviceConfigWidget*>(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::DeviceConfig));
        if (!m_host)
            return false;
        m_host->resize(1180, 720);
        m_host->show();
        return QTest::qWaitForWindowExposed(m_host);
    }

    void stop()
    {
        delete m_host.data();
        m_flow.stop();
    }

    // Binds a device (0 recorder, 1 camera) and channel and waits for its ability record.
    bool bind(int index, int channel)
    {
        const long id = index == 0 ? m_flow.recorder() : m_flow.camera();
        QSignalSpy answers(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigUpdated);
        emit m_host->bindDeviceChannel(id, channel);
        return QTest::qWaitFor(
            [&] {
                for (const QList<QVariant>& a : answers)
                    if (a.at(0).toLongLong() == id && a.at(2).toInt() == ConfigType::kAbility)
                        return m_host->panel()->isEnabled();
                return false;
            },
            30000);
    }
    long deviceId(int index) const { return index == 0 ? m_flow.recorder() : m_flow.camera(); }

    // Opens a function's page and waits until it has read its record.
    template <typename Page>
    Page* open(int functionId)
    {
        m_host->onFunctionSelected(functionId);
        auto* page = qobject_cast<Page*>(m_host->page(functionId));
        if (page && !QTest::qWaitFor([&] { return page->isEnabled(); }, 30000))
            return nullptr;
        return page;
    }

    // The record a simulated device stores for a device command and channel.
    QByteArray stored(int index, uint32_t command, int channel)
    {
        const int size = DeviceConfig::CommandRecord(command, channel).size;
        const QStringList answer = m_flow.sim().Control(
            QStringLiteral("BLOB %1 %2 %3 0 %4").arg(index).arg(command).arg(channel).arg(size));
        return answer.value(0).startsWith("HEX ") ? QByteArray::fromHex(answer[0].mid(4).toLatin1()) : QByteArray();
    }
    bool setStored(int index, uint32_t command, int channel, int offset, const QByteArray& bytes)
    {
        return m_flow.sim()
                   .Control(QStringLiteral("BLOBSET %1 %2 %3 %4 %5")
                                .arg(index).arg(command).arg(channel).arg(offset)
                                .arg(QString::fromLatin1(bytes.toHex())))
                   .value(0) == QLatin1String("OK");
    }
    QStringList control(const QString& line) { return m_flow.sim().Control(line); }

    // Waits until the device holds a record other than `before`.
    QByteArray waitStored(int index, uint32_t command, int channel, const QByteArray& before)
    {
        QByteArray now;
        (void)QTest::qWaitFor([&] { return (now = stored(index, command, channel)) != before; }, 30000);
        return now;
    }

    // Until nothing of the devices' saves waits or is with the library and every word of
    // their ends has shown: no answer or word of a case reaches the next one.
    bool settled(int timeoutMs = 60000) const
    {
        CSaveQueue* queue = CSaveQueue::instance();
        return QTest::qWaitFor(
            [&] { return queue->idle(deviceId(0)) && queue->idle(deviceId(1)) && queue->allTold(); }, timeoutMs);
    }

    // Until a toast of that text has shown since the last ClearToast().
    static bool waitToast(const QString& text)
    {
        ToastHistory& history = ToastHistory::instance();
        return QTest::qWaitFor([&] { return history.contains(text) || Toast() == text; }, 30000);
    }

    // The offsets at which two records differ.
    static QList<int> diff(const QByteArray& a, const QByteArray& b)
    {
        QList<int> out;
        for (int i = 0; i < std::max(a.size(), b.size()); ++i)
            if (i >= a.size() || i >= b.size() || a[i] != b[i])
                out << i;
        return out;
    }

    static void picture(QWidget* w, const QString& name) { Save(Picture(w->window()), name); }

    CDeviceConfigWidget* host() const { return m_host; }
    ShellFlow& shell() { return m_flow; }

private:
    ShellFlow m_flow;
    QPointer<CDeviceConfigWidget> m_host;
};

// The save queue's deadlines as a case sets them, put back when the case ends.
class QueueTimings
{
public:
    QueueTimings() : m_kept(CSaveQueue::instance()->timings()) {}
    ~QueueTimings() { CSaveQueue::instance()->setTimings(m_kept); }
    QueueTimings(const QueueTimings&) = delete;
    QueueTimings& operator=(const QueueTimings&) = delete;

    CSaveQueue::Timings kept() const { return m_kept; }
    void set(const CSaveQueue::Timings& timings) { CSaveQueue::instance()->setTimings(timings); }
    // A save of the type to the device waits this long for its answer from now on.
    void answerWithin(long device, int type, int ms)
    {
        CSaveQueue::Timings t = CSaveQueue::instance()->timings();
        t.answerMarginMs = ms - CSaveQueue::libraryLimitMs(device, type);
        set(t);
    }

private:
    const CSaveQueue::Timings m_kept;
};

inline int32_t I32(const QByteArray& record, int offset)
{
    configrecord::RecordView r(const_cast<char*>(record.constData()), int32_t(record.size()));
    return r.i32(offset);
}

inline QByteArray I32Bytes(int32_t v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

// The toast as it shows at its fullest, wherever its fade is; given a text, the toast
// shows that text first, at once.
inline void ToastPicture(const QString& name, const QString& text = QString())
{
    FancyMessageBox* toast = FancyMessageBox::instance();
    if (!text.isEmpty())
        FancyMessageBox::showMessage(text);
    QPropertyAnimation* fade = toast->fadeAnimation();
    const int at = fade->currentTime();
    fade->pause();
    fade->setCurrentTime(2000);
    Save(Picture(toast), name);
    fade->setCurrentTime(at);
    fade->resume();
}

// A page's command button: the form names it, its object name is the skin's.
inline QAbstractButton* CommandButton(QWidget* page, const char* formName)
{
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>(QStringLiteral("CommonToolButton")))
        if (b->property("formName").toString() == QLatin1String(formName))
            return b;
    return nullptr;
}

// Apply on a page: `expect` once a toast of it has shown, else every toast shown since.
inline QString ApplyToast(QWidget* page, const QString& expect)
{
    ClearToast();
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    if (ConfigFlow::waitToast(expect))
        return expect;
    const QString seen = ToastHistory::instance().seen();
    return seen.isEmpty() ? Toast() : seen;
}

// The results a spy on CGlobalLogic::deviceConfigSaved heard for one device's record, in
// order: another case's or device's answers are not counted.
inline QList<int> SavedResults(const QSignalSpy& saved, long device, int type)
{
    QList<int> out;
    for (const QList<QVariant>& a : saved)
        if (a.at(0).toLongLong() == device && a.at(2).toInt() == type)
            out << a.at(3).toInt();
    return out;
}

// The records a spy on CGlobalLogic::deviceConfigSaved heard answered for one device, in
// order.
inline QList<int> SavedTypes(const QSignalSpy& saved, long device)
{
    QList<int> out;
    for (const QList<QVariant>& a : saved)
        if (a.at(0).toLongLong() == device)
            out << a.at(2).toInt();
    return out;
}

// Whether a spy on the link status signal (device, status) has seen the device, or any
// device for id 0, go other than online: a drop, which a quick relogin may have followed.
inline bool SeenDown(const QSignalSpy& status, long id = 0)
{
    return std::any_of(status.cbegin(), status.cend(), [id](const QList<QVariant>& s) {
        return (id == 0 || s.at(0).toLongLong() == id) && s.at(1).toInt() != 1;
    });
}

template <typename T = QWidget>
T* Child(QWidget* page, const char* name)
{
    return page->findChild<T*>(QLatin1String(name));
}
