#include "clibrarystatewindow.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QVBoxLayout>

#include "appfolder.h"
#include "kalvo_client.h"

CLibraryStateWindow::CLibraryStateWindow(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Torvik"));
    setObjectName(QStringLiteral("LibraryStateWindow"));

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
    const int vendors = Kalvo_Client_GetVendorCap();
    QStringList vendorNames;
    if (vendors & 1) vendorNames << tr("own protocol");
    if (vendors & 2) vendorNames << QStringLiteral("ONVIF");
    if (vendors & 4) vendorNames << tr("vendor 2");
    if (vendors & 8) vendorNames << tr("vendor 3");
    form->addRow(tr("Device protocols:"), new QLabel(vendorNames.join(QStringLiteral(", ")), this));
    const int platforms = Kalvo_Client_GetPlatformCap();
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

    Kalvo_Client_Init(0, &CLibraryStateWindow::OnLibraryCallback, this, 0);
    m_started = true;
    m_state->setText(tr("started"));
    resize(520, 360);
}

CLibraryStateWindow::~CLibraryStateWindow()
{
    // No callback arrives once UnInit has returned, so `this` is safe to go.
    Kalvo_Client_UnInit();
}

int CLibraryStateWindow::OnLibraryCallback(int32_t type, int32_t code, intptr_t v1, intptr_t v2,
                                           intptr_t v3, intptr_t, intptr_t, intptr_t, void* user)
{
    auto* self = static_cast<CLibraryStateWindow*>(user);
    QMetaObject::invokeMethod(self, "onLibraryEvent", Qt::QueuedConnection, Q_ARG(int, type),
                              Q_ARG(int, code), Q_ARG(qint64, v1), Q_ARG(qint64, v2), Q_ARG(qint64, v3));
    return 0;
}

void CLibraryStateWindow::onLibraryEvent(int type, int code, qint64 v1, qint64 v2, qint64 v3)
{
    m_events->addItem(tr("event (%1, %2): %3 %4 %5").arg(type).arg(code).arg(v1).arg(v2).arg(v3));
    m_events->scrollToBottom();
}

void CLibraryStateWindow::SaveScreenshots(const QString& folder)
{
    QDir().mkpath(folder);
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        const QString name = w->objectName().isEmpty() ? QStringLiteral("window%1").arg(n) : w->objectName();
        w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        ++n;
    }
}
