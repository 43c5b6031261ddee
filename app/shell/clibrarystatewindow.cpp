/*
 * Presents the client library's capabilities as a form and its activity as a growing list of
 * events. The constructor fetches the facade, reads its capability masks and connects its signals
 * to lambdas that each format one line for AddEvent. The destructor destroys the facade, so
 * nothing else may still need it when this window goes. SaveScreenshots stands apart and uses only
 * the application's top-level windows.
 */
#include "clibrarystatewindow.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QVBoxLayout>

#include "appfolder.h"
#include "cgloballogic.h"

CLibraryStateWindow::CLibraryStateWindow(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Torvik"));
    setObjectName(QStringLiteral("LibraryStateWindow"));
    CGlobalLogic* logic = CGlobalLogic::instance();

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Torvik video surveillance client"), this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);

    auto* form = new QFormLayout;
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("libraryState"));
    form->addRow(tr("Client library:"), m_state);
    // A bit mask with one bit per protocol: 3 lists the own protocol and ONVIF.
    const int vendors = logic->getVendorCap();
    QStringList vendorNames;
    if (vendors & 1) vendorNames << tr("own protocol");
    if (vendors & 2) vendorNames << QStringLiteral("ONVIF");
    if (vendors & 4) vendorNames << tr("vendor 2");
    if (vendors & 8) vendorNames << tr("vendor 3");
    form->addRow(tr("Device protocols:"), new QLabel(vendorNames.join(QStringLiteral(", ")), this));
    const int platforms = logic->getPlatformCap();
    QStringList accounts;
    if (platforms & 1) accounts << tr("local");
    if (platforms & 2) accounts << tr("cloud");
    form->addRow(tr("Accounts:"), new QLabel(accounts.join(QStringLiteral(", ")), this));
    form->addRow(tr("Application folder:"), new QLabel(torvik::ApplicationFolder(), this));
    layout->addLayout(form);

    layout->addWidget(new QLabel(tr("Library events:"), this));
    m_events = new QListWidget(this);
    m_events->setObjectName(QStringLiteral("libraryEvents"));
    layout->addWidget(m_events, 1);

    // Passing this as the context ties the connection to the window, so the lambda is not called
    // once the window is gone.
    connect(logic, &CGlobalLogic::updateDeviceStatus, this, [this](long device, int status) {
        AddEvent(tr("device %1: status %2").arg(device).arg(status));
    });
    // Channels count from 0 in the signals and from 1 on screen: channel 0 is shown as channel 1.
    connect(logic, &CGlobalLogic::realPlayStarted, this, [this](long device, int channel, int stream) {
        AddEvent(tr("device %1 channel %2: live video (stream %3)").arg(device).arg(channel + 1).arg(stream));
    });
    connect(logic, &CGlobalLogic::realPlayStoped, this, [this](long device, int channel) {
        AddEvent(tr("device %1 channel %2: live video stopped").arg(device).arg(channel + 1));
    });
    connect(logic, &CGlobalLogic::alarmInfo, this, [this](const Kalvo_LogInfo& alarm) {
        AddEvent(tr("device %1 channel %2: alarm %3, state %4")
                     .arg(alarm.DeviceID)
                     .arg(alarm.ChannelID + 1)
                     .arg(alarm.SubLogType)
                     .arg(alarm.Status));
    });
    m_started = true;
    m_state->setText(tr("started"));
    resize(520, 360);
}

CLibraryStateWindow::~CLibraryStateWindow()
{
    // Runs before the base destructor deletes the child widgets, so an event reported during the
    // shutdown still finds m_events.
    CGlobalLogic::destroy();
}

void CLibraryStateWindow::AddEvent(const QString& text)
{
    m_events->addItem(text);
    m_events->scrollToBottom();
}

void CLibraryStateWindow::SaveScreenshots(const QString& folder)
{
    QDir().mkpath(folder);
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        // The counter moves on for named windows too: if the first visible window has a name and
        // the second has none, the second is saved as window1.png.
        const QString name = w->objectName().isEmpty() ? QStringLiteral("window%1").arg(n) : w->objectName();
        w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        ++n;
    }
}
