/*
 * Offers two ways of adding devices and reports the choice through sig_action. The automatic way
 * asks for consent, stores it in the user's settings, then runs the waiting dialog; when its
 * countdown ends, onAddAllNearbyDevice moves the entries of the LAN search list into the device
 * list. The manual way just hides the wizard and leaves the rest to the receiver of sig_action.
 */
#include "cwizarddlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QToolButton>

#include "appsettings.h"
#include "cgloballogic.h"
#include "cinisettings.h"
#include "cmessagebox.h"
#include "cmodelmanager.h"
#include "cwaitingwidget.h"
#include "functionids.h"
#include "recordtext.h"
#include "userdatafolder.h"

namespace {

// The logged-in user's own settings file; empty when there is nobody or the name
// cannot name a folder.
QString LoggedInUserFile()
{
    CGlobalLogic* logic = CGlobalLogic::current();
    if (!logic)
        return QString();
    // Zeroed so that no field holds leftovers if the call fills in only part of it.
    Kalvo_UserInfo user{};
    if (logic->getLoginedUser(&user) != 1)
        return QString();
    const QString name = recordtext::Text(user.Name);
    const QString folder = torvik::UserDataFolder(name, 0);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/config.ini");
}

QToolButton* FormButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setMinimumSize(80, 35);
    button->setText(text);
    return button;
}

}  // namespace

CWizardDlg::CWizardDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Wizard"));
    setFixedSize(400, 179);

    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* tip = new QLabel(tr("Select a way to add some devices."), this);
    tip->setObjectName(QStringLiteral("labelTip"));
    tip->setAlignment(Qt::AlignCenter);
    grid->addWidget(tip, 0, 0, 1, 3);
    m_autoAdd = new QRadioButton(tr("Add devices automatically"), this);
    m_autoAdd->setObjectName(QStringLiteral("radioButtonAutoAdd"));
    m_autoAdd->setChecked(true);
    grid->addWidget(m_autoAdd, 1, 0, 1, 3);
    m_manualAdd = new QRadioButton(tr("Add devices manually"), this);
    m_manualAdd->setObjectName(QStringLiteral("radioButtonManualAdd"));
    grid->addWidget(m_manualAdd, 2, 0, 1, 3);
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    m_dontShow = new QCheckBox(tr("Do not show next time"), this);
    m_dontShow->setObjectName(QStringLiteral("checkBoxDontShow"));
    grid->addWidget(m_dontShow, 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    m_cancel = FormButton(QStringLiteral("toolButtonCancel"), tr("Cancel"), this);
    m_ok = FormButton(QStringLiteral("toolButtonNext"), tr("Ok"), this);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    buttons->addStretch();
    grid->addLayout(buttons, 6, 0, 1, 3);

    // The style sheet knows the form's buttons by their common name.
    m_cancel->setObjectName(QStringLiteral("CommonToolButton"));
    m_ok->setObjectName(QStringLiteral("CommonToolButton"));
    // Cancel accepts the dialog, so the result code does not tell whether a choice was made;
    // sig_action does, and Cancel does not send it.
    connect(m_cancel, &QToolButton::clicked, this, &QDialog::accept);
    connect(m_ok, &QToolButton::clicked, this, &CWizardDlg::onNext);

    // Created without a parent, so it is a window of its own that can show while the wizard is
    // hidden, and the destructor has to delete it.
    m_waiting = new CWaitingWidget(AppSettings::getWizardWaitTime(),
                                   tr("Please wait for the program to automatically add nearby devices"));
    connect(m_waiting, &CWaitingWidget::sig_timeout, this, &CWizardDlg::onAddAllNearbyDevice);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
    }
    // Connected last, so only changes made by the user after construction are saved. They are
    // saved at once, whichever button closes the wizard later.
    connect(m_dontShow, &QCheckBox::stateChanged, this, &CWizardDlg::onNextDontShowStateChanged);
}

CWizardDlg::~CWizardDlg()
{
    delete m_waiting;
}

void CWizardDlg::onNextDontShowStateChanged(int state)
{
    AppSettings::setShowWizard(state != Qt::Checked);
}

void CWizardDlg::onNext()
{
    if (m_autoAdd->isChecked()) {
        // The buttons count from 0: Yes gives 0, No gives 1, and the final -1 is the value for
        // Escape. Yes and No both go on to sig_action below, while a negative answer returns
        // before it.
        const int answer = CMessageBox::warning(QApplication::activeWindow(), tr("Prompt"),
                                                tr("This operation may modify the device's IP address,whether to continue?"),
                                                tr("Yes"), tr("No"), QString(), 0, -1);
        // Escape or closing the question is no answer: the wizard stays for another choice.
        if (answer < 0)
            return;
        if (answer == 0) {
            const QString file = LoggedInUserFile();
            if (!file.isEmpty()) {
                // The user's folder may not exist yet; mkpath creates the missing levels and also
                // succeeds when they are there.
                QDir().mkpath(QFileInfo(file).absolutePath());
                CIniSettings settings(file);
                settings.SetValue(QStringLiteral("System/automodifyip"), true);
                settings.Sync();
            }
            hide();
            // The count is started first because exec() blocks until the waiting dialog hides. On
            // a time-out the signal is handled within the last tick, so the found devices are
            // added before exec() returns and sig_action is sent. The Cancel button ends the wait
            // without adding devices, yet sig_action still follows.
            m_waiting->start();
            m_waiting->exec();
        } else {
            accept();
        }
    } else if (m_manualAdd->isChecked()) {
        hide();
    }
    emit sig_action(FunctionId::DeviceManager);
}

void CWizardDlg::onAddAllNearbyDevice()
{
    CModelManager* models = CModelManager::instance();
    CGlobalLogic* logic = CGlobalLogic::current();
    // Either manager may be absent, in which case there is nothing to add from or to.
    QStandardItemModel* found = models ? models->getModel(CModelManager::LanSearchList) : nullptr;
    if (!found || !logic)
        return;
    const int rows = found->rowCount();
    // Removing a row moves the following ones up, so the index steps back to meet them. With three
    // rows and row 0 added, i goes to -1 and then 0, which is now the former row 1. The current
    // rowCount() is checked each time because the list shrinks, and the count taken at the start
    // keeps out rows appended meanwhile.
    for (int i = 0; i < rows && i < found->rowCount(); ++i) {
        const QStandardItem* item = found->item(i, 0);
        if (!item)
            continue;
        const QString address = item->data(CModelManager::RoleAddress).toString();
        const int port = item->data(CModelManager::RolePort).toInt();
        const QString idFirst = item->data(CModelManager::RoleCloudId).toString();
        const QString idSecond = item->data(CModelManager::RoleMac).toString();
        const int vendor = item->data(CModelManager::RoleVendor).toInt();
        const QString user = item->data(CModelManager::RoleUser).toString();
        const QString password = item->data(CModelManager::RolePassword).toString();
        // The group id is kept in column 4, not with the other values in column 0; a row without
        // that cell goes to group 0.
        const QStandardItem* groupItem = found->item(i, 4);
        const int group = groupItem ? groupItem->data(CModelManager::RoleGroupId).toInt() : 0;
        // The device name joins both ids, so "A1" and "B2" become "A1_B2". A row whose device is
        // not added, with a result of 0 or less, stays in the search list.
        const int added = logic->addDevice(group, -1, address, port, idFirst + QLatin1Char('_') + idSecond, user,
                                           password, idFirst, vendor);
        if (added > 0) {
            found->removeRow(i);
            --i;
        }
    }
}
