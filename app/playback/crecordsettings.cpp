/*
 * Builds the recording settings page and moves its values between widgets, the client library and
 * an in-memory map of plans per window. Each show event reloads the storage settings and refills
 * the window list, which loads the plan of the selected entry. Key -1 stands for all windows and 0
 * to 63 for single ones. Edits stay in the widgets until Apply checks the time span and the free
 * space, copies them into the map and sends plans and settings. Restore Default clears the stored
 * plans and writes fixed storage values.
 */
#include "crecordsettings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTimeEdit>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <utility>

#include "appfolder.h"
#include "cdesktopseams.h"
#include "cgloballogic.h"
#include "cinisettings.h"
#include "cmessagebox.h"
#include "fancymessagebox.h"
#include "recordtext.h"
#include "userdatafolder.h"

namespace {

// Both sources are shared by all instances of the page. The mount source is read while the
// constructor builds the disk list, so it has to be set before a page is created; the free-space
// source is read at every Apply.
CRecordSettings::MountSource g_mounts;
CRecordSettings::FreeSource g_free;

// The window list, Apply for all windows and Restore Default all loop over keys 0 to 63 through
// this count, so they cover the same windows.
constexpr int kWindows = 64;

// Gives one spelling per folder, since the result is the key in m_disks: "/mnt/rec/" and
// "/mnt/a/../rec" both become "/mnt/rec". An empty path stays empty.
QString Clean(const QString& folder)
{
    return QDir::cleanPath(folder);
}

QStringList MountedFolders()
{
    if (g_mounts)
        return g_mounts();
    QStringList out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady() && !s.isReadOnly())
            out << s.rootPath();
    return out;
}

// Returns -1 when the volume is invalid or not ready, which callers must tell apart from a full
// disk's 0.
qint64 FreeBytes(const QString& folder)
{
    if (g_free)
        return g_free(folder);
    QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

// Expects seconds since midnight, 0 to 86399: 3661 gives 01:01:01, while 86400 would give hour 24
// and an invalid QTime.
QTime TimeOf(int seconds)
{
    return QTime(seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

// Inverse of TimeOf; milliseconds are dropped, so the largest result is 86399 for 23:59:59.
int SecondsOf(const QTime& t)
{
    return t.hour() * 3600 + t.minute() * 60 + t.second();
}

// The key also goes into the window field, so a fresh entry for all windows holds -1 there, and
// onApply sends no plan whose window is negative.
LocalRecordPlan NewPlan(int key)
{
    LocalRecordPlan p;
    p.window = key;
    return p;
}

// An empty name means the library reported no logged-in user.
QString LoggedInUserName()
{
    Kalvo_UserInfo user{};
    if (Kalvo_Client_GetLoginedUser(&user) != 1)
        return QString();
    return recordtext::Text(user.Name);
}

}  // namespace

void CRecordSettings::setMountSource(MountSource source) { g_mounts = std::move(source); }
void CRecordSettings::setFreeSource(FreeSource source) { g_free = std::move(source); }

// Turns down system folders by their cleaned text first and touches the disk only afterwards, by
// creating and removing a probe folder.
bool CRecordSettings::isUsableRoot(const QString& folder)
{
    const QString f = Clean(folder);
    if (f.isEmpty() || !QFileInfo(f).isDir())
        return false;
    // These match exactly, so "/home" is refused while "/home/rec" goes on to the next checks.
    static const QStringList system = {
        QStringLiteral("/"), QStringLiteral("/usr"), QStringLiteral("/etc"), QStringLiteral("/bin"),
        QStringLiteral("/sbin"), QStringLiteral("/lib"), QStringLiteral("/lib64"), QStringLiteral("/var"),
        QStringLiteral("/opt"), QStringLiteral("/home"), QStringLiteral("/root"), QStringLiteral("/tmp"),
        QStringLiteral("/srv")};
    // These refuse everything beneath them as well. The slash added before the prefix test keeps
    // "/dev" from also matching "/devstore".
    static const QStringList systemTrees = {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"),
                                            QStringLiteral("/run"), QStringLiteral("/boot"), QStringLiteral("/usr"),
                                            QStringLiteral("/etc")};
    if (system.contains(f))
        return false;
    for (const QString& tree : systemTrees)
        if (f == tree || f.startsWith(tree + QLatin1Char('/')))
            return false;
    // Writable is what a folder of our own there proves.
    const QString probe = f + QStringLiteral("/.torvik-probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The random UUID in the name keeps the probe from colliding with an existing folder, which
    // would make mkdir fail on a writable disk.
    if (!QDir().mkdir(probe))
        return false;
    QDir().rmdir(probe);
    return true;
}

CRecordSettings::CRecordSettings(QWidget* parent)
    : CDropWidget(parent)
{
    resize(909, 595);
    auto* page = new QVBoxLayout(this);

    auto* storage = new QGroupBox(tr("Storage Setting"), this);
    storage->setObjectName(QStringLiteral("ButtonPanelGroup"));
    auto* storageLayout = new QGridLayout(storage);
    auto* disks = new QGroupBox(storage);
    disks->setStyleSheet(QStringLiteral("QGroupBox{border:0px;}"));
    // addRoot finds the parent for its check boxes through this grid, so the grid must belong to a
    // widget before buildDiskList runs.
    m_diskGrid = new QGridLayout(disks);
    m_btnBrowse = new QToolButton(storage);
    m_btnBrowse->setObjectName(QStringLiteral("CommonToolButton"));
    m_btnBrowse->setText(tr("Browse"));
    storageLayout->addWidget(disks, 0, 0, 1, 3);
    storageLayout->addWidget(m_btnBrowse, 0, 3, Qt::AlignTop);
    m_sbLeaveSpace = new QSpinBox(storage);
    m_sbLeaveSpace->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_sbLeaveSpace->setContextMenuPolicy(Qt::NoContextMenu);
    m_sbLeaveSpace->setMaximumWidth(60);
    m_sbPackageTime = new QSpinBox(storage);
    m_sbPackageTime->setSingleStep(5);
    m_sbPackageTime->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_sbPackageTime->setContextMenuPolicy(Qt::NoContextMenu);
    m_sbPackageTime->setMaximumWidth(60);
    auto* leaveRange = new QLabel(storage);
    auto* packageRange = new QLabel(storage);
    storageLayout->addWidget(new QLabel(tr("Disk Reserve Space:"), storage), 1, 0);
    storageLayout->addWidget(m_sbLeaveSpace, 1, 1);
    storageLayout->addWidget(leaveRange, 1, 2);
    storageLayout->addWidget(new QLabel(tr("File Packet Time:"), storage), 2, 0);
    storageLayout->addWidget(m_sbPackageTime, 2, 1);
    storageLayout->addWidget(packageRange, 2, 2);
    m_rbStopRec = new QRadioButton(tr("Stop recording"), storage);
    m_rbRecover = new QRadioButton(tr("Overwrite"), storage);
    // The group is exclusive: ticking one button clears the other, so onApply needs to read only
    // m_rbRecover.
    auto* full = new QButtonGroup(this);
    full->addButton(m_rbStopRec);
    full->addButton(m_rbRecover);
    auto* fullRow = new QHBoxLayout;
    fullRow->addWidget(m_rbStopRec);
    fullRow->addWidget(m_rbRecover);
    fullRow->addStretch();
    storageLayout->addWidget(new QLabel(tr("When the storage space is full"), storage), 3, 0);
    storageLayout->addLayout(fullRow, 3, 1, 1, 2);
    storageLayout->setColumnStretch(2, 1);
    page->addWidget(storage);

    auto* planning = new QGroupBox(tr("Record Planing"), this);
    planning->setObjectName(QStringLiteral("ButtonPanelGroup"));
    auto* planningLayout = new QVBoxLayout(planning);
    m_ckbEveryDay = new QCheckBox(tr("RePlanEveryday"), planning);
    planningLayout->addWidget(m_ckbEveryDay);
    // The seven day boxes share one frame so that onCheckEveryDay can lock them with a single
    // call.
    m_weekFrame = new QFrame(planning);
    auto* week = new QHBoxLayout(m_weekFrame);
    week->setContentsMargins(0, 0, 0, 0);
    m_ckbMonday = new QCheckBox(tr("RePlanMonday"), m_weekFrame);
    m_ckbTuesday = new QCheckBox(tr("RePlanTuesday"), m_weekFrame);
    m_ckbWednesday = new QCheckBox(tr("RePlanWednesday"), m_weekFrame);
    m_ckbThursday = new QCheckBox(tr("RePlanThursday"), m_weekFrame);
    m_ckbFriday = new QCheckBox(tr("RePlanFriday"), m_weekFrame);
    m_ckbSaturday = new QCheckBox(tr("RePlanSaturday"), m_weekFrame);
    m_ckbSunday = new QCheckBox(tr("RePlanSunday"), m_weekFrame);
    for (QCheckBox* box : weekBoxes())
        week->addWidget(box);
    week->addStretch();
    planningLayout->addWidget(m_weekFrame);
    page->addWidget(planning);

    auto* setting = new QGroupBox(tr("Record Setting"), this);
    setting->setObjectName(QStringLiteral("ButtonPanelGroup"));
    auto* settingLayout = new QHBoxLayout(setting);
    m_ckbEnable = new QCheckBox(tr("Enable Record"), setting);
    m_teStart = new QTimeEdit(setting);
    m_teEnd = new QTimeEdit(setting);
    for (QTimeEdit* edit : {m_teStart, m_teEnd}) {
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    }
    comboBoxWindow = new QComboBox(setting);
    comboBoxWindow->setMinimumWidth(70);
    settingLayout->addWidget(m_ckbEnable);
    settingLayout->addSpacing(20);
    settingLayout->addWidget(new QLabel(tr("Time Span:"), setting));
    settingLayout->addWidget(m_teStart);
    settingLayout->addWidget(new QLabel(tr("To"), setting));
    settingLayout->addWidget(m_teEnd);
    settingLayout->addSpacing(20);
    settingLayout->addWidget(new QLabel(tr("Windows"), setting));
    settingLayout->addWidget(comboBoxWindow);
    settingLayout->addStretch();
    page->addWidget(setting);

    auto* buttons = new QHBoxLayout;
    m_btnApply = new QToolButton(this);
    m_btnApply->setText(tr("Apply"));
    m_btnApply->setMinimumSize(70, 35);
    m_btnDefault = new QToolButton(this);
    m_btnDefault->setText(tr("Restore Default"));
    m_btnDefault->setMinimumSize(60, 35);
    for (QToolButton* b : {m_btnApply, m_btnDefault})
        b->setObjectName(QStringLiteral("CommonToolButton"));
    buttons->addStretch();
    buttons->addWidget(m_btnApply);
    buttons->addWidget(m_btnDefault);
    page->addLayout(buttons);
    page->addStretch();

    CGlobalLogic::instance();
    const QString folder = torvik::UserDataFolder(LoggedInUserName(), 0);
    int minPackage = 5;
    int maxPackage = 120;
    // Without a user data folder the limits keep their initial values; with one, a key absent from
    // the ini file falls back to the default given here.
    if (!folder.isEmpty()) {
        const CIniSettings ini(folder + QStringLiteral("/config.ini"));
        m_minLeave = ini.Value(QStringLiteral("Record/MinLeaveSpace"), 5000).toInt();
        m_maxLeave = ini.Value(QStringLiteral("Record/MaxLeaveSpace"), 5000000).toInt();
        minPackage = ini.Value(QStringLiteral("Record/MinPackageTime"), 5).toInt();
        maxPackage = ini.Value(QStringLiteral("Record/MaxPackageTime"), 120).toInt();
    }
    // The ranges also bound what loadRecordSettings can show: with a minimum of 5000, a stored
    // 1000 appears as 5000, and the next Apply sends 5000.
    m_sbLeaveSpace->setRange(m_minLeave, m_maxLeave);
    m_sbPackageTime->setRange(minPackage, maxPackage);
    leaveRange->setText(QStringLiteral("%1-%2(MB)").arg(m_minLeave).arg(m_maxLeave));
    packageRange->setText(QStringLiteral("%1-%2(%3)").arg(minPackage).arg(maxPackage).arg(tr("minute")));
    buildDiskList();

    connect(comboBoxWindow, &QComboBox::currentIndexChanged, this, &CRecordSettings::onCurrentWindow);
    connect(m_btnApply, &QToolButton::clicked, this, &CRecordSettings::onApply);
    connect(m_btnDefault, &QToolButton::clicked, this, &CRecordSettings::onDefault);
    connect(m_btnBrowse, &QToolButton::clicked, this, &CRecordSettings::onBrowseRoot);
    connect(m_ckbEveryDay, &QCheckBox::stateChanged, this, &CRecordSettings::onCheckEveryDay);
}

CRecordSettings::~CRecordSettings() = default;

// Monday comes first, matching the flag arrays in onCurrentWindow and setDays, which pair with
// this list by index. A change of order must be made in all three.
QList<QCheckBox*> CRecordSettings::weekBoxes() const
{
    return {m_ckbMonday, m_ckbTuesday, m_ckbWednesday, m_ckbThursday, m_ckbFriday, m_ckbSaturday, m_ckbSunday};
}

// Does not test whether the folder is usable. buildDiskList and onBrowseRoot do so before calling,
// while loadRecordSettings adds stored folders untested, so a disk that is currently unplugged
// still shows.
void CRecordSettings::addRoot(const QString& folder)
{
    const QString f = Clean(folder);
    if (f.isEmpty() || m_disks.contains(f))
        return;
    auto* box = new QCheckBox(f, m_diskGrid->parentWidget());
    m_disks.insert(f, box);
    // Boxes keep the order of their texts, nine to a row.
    QLayoutItem* item;
    // Deleting a layout item frees only the grid's slot; the check box itself belongs to its
    // parent widget and is placed again below.
    while ((item = m_diskGrid->takeAt(0)) != nullptr)
        delete item;
    int i = 0;
    // The tenth box has i = 9 and lands in row 1, column 0.
    for (QCheckBox* b : std::as_const(m_disks))
        m_diskGrid->addWidget(b, i / 9, i % 9), ++i;
}

void CRecordSettings::buildDiskList()
{
    // Deleting the boxes also takes them out of the grid; the map is cleared next so that no
    // dangling pointers remain.
    qDeleteAll(m_disks);
    m_disks.clear();
    for (const QString& folder : MountedFolders())
        if (isUsableRoot(folder))
            addRoot(folder);
}

void CRecordSettings::onBrowseRoot()
{
    const QString folder = CDesktopSeams::chooseFolder(this, tr("browse folder"), QStringLiteral("/"));
    if (folder.isEmpty())
        return;
    if (!isUsableRoot(folder)) {
        FancyMessageBox::showMessage(tr("%1 can not hold recordings").arg(Clean(folder)));
        return;
    }
    addRoot(folder);
    // The lookup needs the cleaned path, because that is the key. It finds a box even if addRoot
    // returned early for a folder already listed, so browsing to a known folder just ticks it.
    m_disks.value(Clean(folder))->setChecked(true);
}

void CRecordSettings::loadRecordSettings()
{
    RecordSettingsInfo settings;
    // The result of the call below is not checked, so this is the reserve shown if the library
    // leaves the structure untouched.
    settings.LeaveSpace = 5000;
    Kalvo_Client_GetRecordSettings(&settings);
    m_sbLeaveSpace->setValue(settings.LeaveSpace);
    m_sbPackageTime->setValue(settings.PackageTime);
    (settings.IsCover ? m_rbRecover : m_rbStopRec)->setChecked(true);
    // Decoded from the local 8-bit encoding, the counterpart of toLocal8Bit in onApply, and
    // cleaned so that the text matches the keys of m_disks.
    QStringList stored;
    for (const std::string& d : settings.Disks)
        stored << Clean(QString::fromLocal8Bit(d.c_str()));
    // A stored folder keeps its box, so Apply drops only what the operator unticks.
    for (const QString& folder : stored)
        addRoot(folder);
    // Sets every box both ways, so ticks that were never applied are lost on a reload.
    for (auto it = m_disks.cbegin(); it != m_disks.cend(); ++it)
        it.value()->setChecked(stored.contains(it.key()));
}

void CRecordSettings::fillWindowList()
{
    // Clearing and filling the list would otherwise fire onCurrentWindow midway. As the signal is
    // blocked, the slot is called by hand at the end.
    const QSignalBlocker block(comboBoxWindow);
    comboBoxWindow->clear();
    comboBoxWindow->addItem(tr("All"), -1);
    // The text counts from 1 and the data from 0: the entry "1" carries key 0, "64" carries key
    // 63.
    for (int w = 0; w < kWindows; ++w)
        comboBoxWindow->addItem(QString::number(w + 1), w);
    comboBoxWindow->setCurrentIndex(0);
    onCurrentWindow(0);
}

// Unsaved edits do not survive hiding and showing the page, and the selection returns to the entry
// for all windows.
void CRecordSettings::showEvent(QShowEvent* event)
{
    CDropWidget::showEvent(event);
    loadRecordSettings();
    fillWindowList();
}

// Returns the map's own entry, created on first use, so callers edit it in place. Key -1 never
// queries the library here.
LocalRecordPlan& CRecordSettings::plan(int key)
{
    auto it = m_plans.find(key);
    if (it == m_plans.end()) {
        // A window first touched here keeps what the library stores for it (its DaysOfWeek too).
        LocalRecordPlan p = NewPlan(key);
        LocalRecordPlan stored;
        if (key >= 0 && Kalvo_Client_GetRecordPlan(key, &stored) == 1)
            p = stored;
        it = m_plans.insert(key, p);
    }
    return it.value();
}

void CRecordSettings::onCurrentWindow(int index)
{
    // The combo box reports -1 when it has no current entry.
    if (index < 0)
        return;
    m_currentKey = comboBoxWindow->itemData(index).toInt();
    LocalRecordPlan& p = plan(m_currentKey);
    LocalRecordPlan stored;
    // Reads the library again even for a window already in the map, so switching away before Apply
    // discards the edits. The entry for all windows shows the stored plan of window 0.
    if (Kalvo_Client_GetRecordPlan(m_currentKey < 0 ? 0 : m_currentKey, &stored) == 1)
        p = stored;
    m_ckbEnable->setChecked(p.enable != 0);
    m_teStart->setTime(TimeOf(p.start));
    m_teEnd->setTime(TimeOf(p.end));
    if (p.bDaysWeek == 0) {
        m_ckbEveryDay->setChecked(false);
        const uint8_t days[] = {p.bMon, p.bTue, p.bWedn, p.bThur, p.bFri, p.bSat, p.bSun};
        const QList<QCheckBox*> boxes = weekBoxes();
        for (int i = 0; i < 7; ++i)
            boxes[i]->setChecked(days[i] != 0);
    } else {
        // Ticking this box runs onCheckEveryDay, which ticks the seven days. If it was ticked
        // already, no signal comes, but the days are still ticked and locked from before.
        m_ckbEveryDay->setChecked(true);
    }
}

void CRecordSettings::onCheckEveryDay(int state)
{
    // State 0 is unchecked. Unticking only unlocks the days, so all seven stay ticked as the
    // starting point for a choice.
    m_weekFrame->setEnabled(state == 0);
    if (state != 0)
        for (QCheckBox* box : weekBoxes())
            box->setChecked(true);
}

// With the every-day box ticked, the seven flags are written as 1 too, since the day boxes are
// then ticked and locked.
void CRecordSettings::setDays(LocalRecordPlan& p) const
{
    p.bDaysWeek = m_ckbEveryDay->isChecked() ? 1 : 0;
    uint8_t* days[] = {&p.bMon, &p.bTue, &p.bWedn, &p.bThur, &p.bFri, &p.bSat, &p.bSun};
    const QList<QCheckBox*> boxes = weekBoxes();
    for (int i = 0; i < 7; ++i)
        *days[i] = boxes[i]->isChecked() ? 1 : 0;
}

void CRecordSettings::onApply()
{
    // Both times lie within one day, so 22:00 to 02:00 compares 79200 with 7200 and is refused; a
    // span across midnight cannot be entered.
    const int begin = SecondsOf(m_teStart->time());
    const int end = SecondsOf(m_teEnd->time());
    // A span that ends before it begins records nothing: nothing is sent.
    if (begin >= end) {
        CMessageBox::warning(this, tr("warning"),
                             tr("the start time is larger than or equal to the end time,please select the right time!"),
                             tr("OK"));
        return;
    }

    RecordSettingsInfo settings;
    settings.IsCover = m_rbRecover->isChecked();
    settings.LeaveSpace = m_sbLeaveSpace->value();
    settings.PackageTime = m_sbPackageTime->value();
    for (auto it = m_disks.cbegin(); it != m_disks.cend(); ++it) {
        if (!it.value()->isChecked())
            continue;
        const qint64 bytes = FreeBytes(it.key());
        // The shift rounds down to whole GiB and keeps -1 for unknown space. With a reserve of
        // 5000 MB, 5000 / 1024 is 4: a disk with 4.9 GiB free counts as 4 and fails, one with 5
        // passes. Unknown space fails as well.
        const qint64 gib = bytes < 0 ? -1 : bytes >> 30;
        if (gib - settings.LeaveSpace / 1024 < 1) {
            const int needed = settings.LeaveSpace / 1024 + 1;
            FancyMessageBox::showMessage(
                tr("disk %1 was not enough free space, the free space must be more than %2GB").arg(it.key()).arg(needed));
            // Leaving here is still free of side effects, because neither the map nor the library
            // has been changed yet.
            return;
        }
        settings.Disks.push_back(it.key().toLocal8Bit().toStdString());
    }

    const bool enable = m_ckbEnable->isChecked();
    // Overwrites only the fields this page edits; the rest of the plan, its window number
    // included, stays as loaded.
    const auto fill = [&](LocalRecordPlan& p) {
        p.start = begin;
        p.end = end;
        p.enable = enable ? 1 : 0;
        setDays(p);
    };
    fill(plan(m_currentKey));
    // Calling plan(w) fetches the stored plan of each window not yet in the map, so its other
    // fields survive the bulk edit.
    if (m_currentKey == -1)
        for (int w = 0; w < kWindows; ++w)
            fill(plan(w));

    bool ok = true;
    // Sends every plan held in the map, not just the selected one. The call stands left of "&& ok"
    // so that it still runs after an earlier failure.
    for (auto it = m_plans.begin(); it != m_plans.end(); ++it)
        if (it.value().window >= 0)
            ok = Kalvo_Client_SetRecordPlan(&it.value()) == 1 && ok;
    ok = Kalvo_Client_SetRecordSettings(&settings) == 1 && ok;
    FancyMessageBox::showMessage(ok ? tr("Success!") : tr("Saving the record settings failed"));
}

void CRecordSettings::onDefault()
{
    const int answer = CMessageBox::question(QApplication::activeWindow(), tr("Prompt"),
                                             tr("Do you want to delete the record plan?"), tr("Yes"), tr("No"),
                                             QString(), 0, -1);
    if (answer != 0)
        return;
    // Every stored plan goes, also of windows this page has not shown in this run.
    for (int w = 0; w < kWindows; ++w) {
        LocalRecordPlan stored;
        // Must be worked out before plan(w) is called, since that call inserts an entry and would
        // make every window look held.
        const bool held = m_plans.contains(w) && m_plans.value(w).window >= 0;
        // Skips a window known to neither the library nor this page, so no empty plan is created
        // for it.
        if (Kalvo_Client_GetRecordPlan(w, &stored) != 1 && !held)
            continue;
        LocalRecordPlan& p = plan(w);
        if (!held)
            p = stored;
        p.enable = 0;
        p.DaysOfWeek = 0;
        p.start = 0;
        p.end = 0;
        Kalvo_Client_SetRecordPlan(&p);
    }
    // Reloads the selected entry from the library after the plans were cleared. It also sets the
    // enable box and both times, so the widget defaults further down have to come later.
    onCurrentWindow(comboBoxWindow->currentIndex());
    RecordSettingsInfo defaults;
    defaults.LeaveSpace = 5000;
    defaults.PackageTime = 30;
    defaults.IsCover = true;
    Kalvo_Client_SetRecordSettings(&defaults);
    loadRecordSettings();
    // These last values go to the widgets only. The cleared plans hold 0 for both start and end, a
    // span onApply would refuse, so the page offers the full day, 0 to 86399, for the next Apply.
    m_ckbEnable->setChecked(false);
    m_teStart->setTime(QTime(0, 0, 0));
    m_teEnd->setTime(QTime(23, 59, 59));
}
