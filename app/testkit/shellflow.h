#pragma once

// The shell's flows: an application folder of their own with the built skin, the
// simulator's recorder (4 channels) and camera, the real facade and library with
// the administrator logged in, and the two devices stored and connected.
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPropertyAnimation>
#include <QTest>
#include <QTimer>

#include <functional>

#include "cdevsim.h"
#include "cmodelmanager.h"
#include "corekit.h"
#include "fancymessagebox.h"
#include "shelltesthome.h"

class ShellFlow
{
public:
    // extraIni: more lines of the application's config.ini; unstored: how many
    // cameras after the two stored devices only a LAN search finds.
    bool start(const QByteArray& extraIni = QByteArray(), bool addDevices = true, int unstored = 1)
    {
        QList<SSimDeviceConfig> devices{corekit::SimDevice(0, 4, 0, 1), corekit::SimDevice(1, 1, 0, 2)};
        // Fresh from the factory: "admin" without a password, as a found row offers.
        for (int i = 0; i < unstored; ++i) {
            devices << corekit::SimDevice(2 + i, 1, 0, 2);
            devices.last().users = {{QStringLiteral("admin"), QString()}};
        }
        devices[0].name = QStringLiteral("Gate recorder");
        devices[1].name = QStringLiteral("Yard camera");
        if (editFleet)
            editFleet(devices);
        CSimFleet fleet;
        fleet.searchPort = 0;
        fleet.devices = devices;
        if (!m_sim.Start(fleet, 0).isEmpty())
            return false;
        if (!corekit::UseHome(m_home, corekit::SearchTargets(m_sim.SearchPort()) + extraIni))
            return false;
        ApplySkin();
        FancyMessageBox::instance();
        CModelManager::instance();
        m_logic = CGlobalLogic::instance();
        if (!corekit::LogIn(m_logic))
            return false;
        if (!addDevices)
            return true;
        m_logic->getAllDevices();
        m_recorder = corekit::AddSimDevice(m_logic, m_sim, 0, QStringLiteral("Gate recorder"));
        m_camera = corekit::AddSimDevice(m_logic, m_sim, 1, QStringLiteral("Yard camera"));
        return m_recorder > 0 && m_camera > 0;
    }

    // Until both devices are connected and the recorder shows its channels.
    bool waitConnected(int timeoutMs = 60000) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            QStandardItem* r = CModelManager::instance()->findDeviceItem(0, m_recorder);
            QStandardItem* c = CModelManager::instance()->findDeviceItem(0, m_camera);
            if (r && c && r->data(CModelManager::RoleOnline).toInt() == 1 && r->rowCount() == 4
                && c->data(CModelManager::RoleOnline).toInt() == 1)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    void stop()
    {
        CGlobalLogic::destroy();
        CModelManager::release();
        m_sim.Stop();
    }

    // Changes the simulated devices before the simulator starts.
    std::function<void(QList<SSimDeviceConfig>&)> editFleet;

    CDevSim& sim() { return m_sim; }
    CGlobalLogic* logic() const { return m_logic; }
    int recorder() const { return m_recorder; }
    int camera() const { return m_camera; }
    QString path() const { return m_home.path(); }
    QString filePath(const QString& name) const { return m_home.filePath(name); }

private:
    QTemporaryDir m_home;
    CDevSim m_sim;
    CGlobalLogic* m_logic = nullptr;
    int m_recorder = 0;
    int m_camera = 0;
};

// The toast's last text, and a clear start so that a check sees only what comes after.
inline QString Toast()
{
    return FancyMessageBox::instance()->text();
}

// Every toast shown since the last ClearToast(), in order, once a check asked for it: a
// toast that a later one replaced before a wait looked is still seen.
class ToastHistory
{
public:
    static ToastHistory& instance()
    {
        static ToastHistory history;
        return history;
    }
    void clear() { m_texts.clear(); }
    bool contains(const QString& text) const { return m_texts.contains(text); }
    QString seen() const { return m_texts.join(QLatin1String(" | ")); }

private:
    ToastHistory()
    {
        FancyMessageBox* box = FancyMessageBox::instance();
        // Each toast starts its fade anew.
        QObject::connect(box->fadeAnimation(), &QAbstractAnimation::stateChanged, box,
                         [this, box](QAbstractAnimation::State now) {
                             if (now == QAbstractAnimation::Running)
                                 m_texts << box->text();
                         });
    }
    QStringList m_texts;
};

inline void ClearToast()
{
    FancyMessageBox::instance()->setText(QString());
    ToastHistory::instance().clear();
}

// Every toast shown while it lives, in order: a toast that a later one replaced within
// one pass of the event loop is never the current one when a wait looks.
class ToastLog
{
public:
    ToastLog()
    {
        FancyMessageBox* box = FancyMessageBox::instance();
        // Each toast starts its fade anew.
        m_connection = QObject::connect(box->fadeAnimation(), &QAbstractAnimation::stateChanged, box,
                                        [this, box](QAbstractAnimation::State now) {
                                            if (now == QAbstractAnimation::Running)
                                                m_texts << box->text();
                                        });
    }
    ~ToastLog() { QObject::disconnect(m_connection); }
    ToastLog(const ToastLog&) = delete;
    ToastLog& operator=(const ToastLog&) = delete;

    bool waitFor(const QString& text, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return m_texts.contains(text); }, ms);
    }
    QString seen() const { return m_texts.join(QLatin1String(" | ")); }

private:
    QStringList m_texts;
    QMetaObject::Connection m_connection;
};

// The first device of the channel check tree with that many channels; null when
// the tree has none.
inline QStandardItem* ChannelTreeDevice(int channels)
{
    QStandardItemModel* model = CModelManager::instance()->getModel(CModelManager::ChannelCheckTree);
    if (!model)
        return nullptr;
    for (int g = 0; g < model->rowCount(); ++g)
        for (int d = 0; d < model->item(g)->rowCount(); ++d)
            if (model->item(g)->child(d)->rowCount() == channels)
                return model->item(g)->child(d);
    return nullptr;
}

// Ticks the device's first `count` channels and unticks the others.
inline void TickChannels(QStandardItem* device, int count)
{
    for (int c = 0; c < device->rowCount(); ++c)
        device->child(c)->setCheckState(c < count ? Qt::Checked : Qt::Unchecked);
}

// Runs `act` on the popup menu once it is open, from inside its own event loop; the
// menu is closed afterwards unless `act` triggered an action (which closes it).
// Delete the returned timer when no menu is to come.
inline QTimer* WhenMenuShows(std::function<void(QMenu*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(menu);
        if (menu->isVisible())
            menu->close();
    });
    timer->start();
    return timer;
}

// The texts of a menu's entries, a checked one marked with "*".
inline QStringList MenuEntries(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isChecked() ? QStringLiteral("*") : QString()) + a->text();
    return out;
}
