/*
 * Runs a device's maintenance page: firmware upgrade, automatic reboot and deletion, and export
 * and import of its configuration. onUpdateConfig fills the controls from one held record, and
 * onSaveConfig writes them back into it before the base class takes over. Export requests a record
 * and writes a file when onUpdateExportDeviceConfig gets the answer; import reads a file into a
 * record of its own and hands it to the save queue, which reports to importEnded. Two pending
 * flags keep a second transfer from starting while one runs. Upgrades only emit startUpgrade and
 * then ask for the main panel.
 */
#include "cothertoolfunctionconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

#include "cdesktopseams.h"
#include "cgloballogic.h"
#include "csavequeue.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"
#include "pageform.h"

using configrecord::RecordView;

namespace {

QToolButton* Button(QWidget* parent, const char* name, const QString& text, int w, int h)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setFixedSize(w, h);
    return b;
}

}  // namespace

// The lists are filled before the signals are connected, so filling them runs no slot; the first
// load sets which fields are visible.
COtherToolFunctionConfig::COtherToolFunctionConfig(QWidget* parent) : CConfigPageBase(parent)
{
    resize(852, 614);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    m_groupUpgrade = new QGroupBox(tr("Upgrade"), this);
    m_groupUpgrade->setObjectName("groupBoxUpgrade");
    m_groupUpgrade->setFixedSize(700, 120);
    auto* up = new QGridLayout(m_groupUpgrade);
    m_labelLocalUpgrade = pageform::label(m_groupUpgrade, "labelLocalUpgrade", tr("Local Upgrade:"));
    m_labelLocalUpgrade->setFixedSize(100, 25);
    m_labelFileName = pageform::label(m_groupUpgrade, "labelFileName", tr("FileName"));
    m_labelFileName->setFixedSize(75, 25);
    m_filePath = new QLineEdit(m_groupUpgrade);
    m_filePath->setObjectName("lineEditFilePath");
    m_filePath->setFixedSize(250, 25);
    m_browse = Button(m_groupUpgrade, "toolButtonBrowse", tr("Browse"), 75, 25);
    m_localUpgrade = Button(m_groupUpgrade, "toolButtonLocalUpgrade", tr("Upgrade"), 75, 25);
    m_labelOnline = pageform::label(m_groupUpgrade, "labelUpgradeOnlineUpgrade", tr("Online Upgrade:"));
    m_labelOnline->setMaximumSize(100, 25);
    m_onlineVersion = pageform::label(m_groupUpgrade, "labelOnlineUpgradeVersion", QStringLiteral("12345679"));
    m_onlineUpgrade = Button(m_groupUpgrade, "toolButtonOnlineUpgrade", tr("Upgrade"), 75, 25);
    up->addWidget(m_labelLocalUpgrade, 0, 0);
    up->addWidget(m_labelFileName, 0, 1);
    up->addWidget(m_filePath, 0, 2);
    up->addWidget(m_browse, 0, 3);
    up->addWidget(m_localUpgrade, 0, 4);
    up->addWidget(m_labelOnline, 1, 0);
    up->addWidget(m_onlineVersion, 1, 1, 1, 2);
    up->addWidget(m_onlineUpgrade, 1, 4);
    up->setColumnStretch(5, 1);
    column->addWidget(m_groupUpgrade);

    auto* maintain = new QGroupBox(tr("Auto Maintenance"), this);
    maintain->setObjectName("groupBoxAutoMaintenance");
    maintain->setFixedSize(700, 150);
    auto* am = new QGridLayout(maintain);
    m_autoReboot = new QComboBox(maintain);
    m_autoReboot->setObjectName("comboBoxAutoReboot");
    m_autoReboot->setMinimumSize(120, 25);
    m_labelAt = pageform::label(maintain, "labelAt", tr("At"));
    m_labelAt->setFixedSize(50, 25);
    m_atTime = new QComboBox(maintain);
    m_atTime->setObjectName("comboBoxAtTime");
    m_atTime->setMinimumSize(120, 25);
    m_autoDelete = new QComboBox(maintain);
    m_autoDelete->setObjectName("comboBoxAutoDelete");
    m_autoDelete->setMinimumSize(120, 25);
    m_daysAgo = new QLineEdit(maintain);
    m_daysAgo->setObjectName("lineEditDaysAgo");
    m_daysAgo->setFixedSize(50, 25);
    m_labelDaysAgo = pageform::label(maintain, "labelDaysAgo", tr("DaysAgo"));
    m_labelAutoUpgrade = pageform::label(maintain, "labelOnlineUpgrade", tr("OnLineUpgrade"));
    m_autoUpgrade = new QCheckBox(tr("AutoUpgrade"), maintain);
    m_autoUpgrade->setObjectName("checkBoxAutoUpgrade");
    am->addWidget(pageform::label(maintain, "labelAutoReboot", tr("AutoReboot")), 0, 0);
    am->addWidget(m_autoReboot, 0, 1);
    am->addWidget(m_labelAt, 0, 2);
    am->addWidget(m_atTime, 0, 3);
    am->addWidget(pageform::label(maintain, "labelAutoDelete", tr("AutoDelete")), 1, 0);
    am->addWidget(m_autoDelete, 1, 1);
    am->addWidget(m_daysAgo, 1, 2);
    am->addWidget(m_labelDaysAgo, 1, 3);
    am->addWidget(m_labelAutoUpgrade, 2, 0);
    am->addWidget(m_autoUpgrade, 2, 1);
    am->setColumnStretch(4, 1);
    column->addWidget(maintain);

    auto* transfer = new QGroupBox(tr("Import and Export"), this);
    transfer->setObjectName("groupBoxImportAndExport");
    transfer->setFixedSize(700, 120);
    auto* io = new QHBoxLayout(transfer);
    m_import = Button(transfer, "toolButtonImportConfig", tr("ImportConfig"), 100, 25);
    m_export = Button(transfer, "toolButtonExportConfig", tr("ExportConfig"), 100, 25);
    io->addWidget(m_import);
    io->addWidget(m_export);
    io->addStretch(1);
    column->addWidget(transfer);
    column->addStretch(1);

    initConfig(kType, &m_pAutoMaintainConfig, configrecord::kSize<kType>);
    // Positions are the record's values: 0 never, 1 every day, 2 to 8 Sunday to Saturday. An
    // inserted or moved entry would change the meaning of stored settings.
    m_autoReboot->addItems({tr("Never"), tr("Everyday"), tr("Sunday"), tr("Monday"), tr("Tuesday"), tr("Wednesday"),
                            tr("Thursday"), tr("Friday"), tr("Saturday")});
    for (int h = 0; h < 24; ++h)
        m_atTime->addItem(QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
    m_autoDelete->addItems({tr("DeleteNever"), tr("DeleteCustom")});
    // The validator limits typing only; text put in by setText is brought into range by
    // onDaysAgoChanged.
    m_daysAgo->setValidator(new QIntValidator(0, 255, m_daysAgo));

    connect(m_autoReboot, &QComboBox::currentIndexChanged, this, &COtherToolFunctionConfig::onAutoRebootDayChanged);
    connect(m_autoDelete, &QComboBox::currentIndexChanged, this, &COtherToolFunctionConfig::onAutoDeleteChanged);
    connect(m_daysAgo, &QLineEdit::textChanged, this, &COtherToolFunctionConfig::onDaysAgoChanged);
    connect(m_import, &QToolButton::clicked, this, &COtherToolFunctionConfig::onBtnImportConfig);
    connect(m_export, &QToolButton::clicked, this, &COtherToolFunctionConfig::onBtnExportConfig);
    connect(m_browse, &QToolButton::clicked, this, &COtherToolFunctionConfig::onBtnLocalUpgradeBrowse);
    connect(m_localUpgrade, &QToolButton::clicked, this, &COtherToolFunctionConfig::onBtnLocalUpgradeUpgrade);
    connect(m_onlineUpgrade, &QToolButton::clicked, this, &COtherToolFunctionConfig::onBtnOnlineUpgradeUpgrade);
}

COtherToolFunctionConfig::~COtherToolFunctionConfig() = default;

// Shows the values of m_pAutoMaintainConfig, not of pConfig, which is only passed on to the base
// class. An update that isMine turns down changes nothing.
void COtherToolFunctionConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_pAutoMaintainConfig, configSize());
    m_filePath->clear();

    const int year = r.i32(kBuildYear), month = r.i32(kBuildMonth), day = r.i32(kBuildDay);
    // Both the hardware text and the exact build date must match; the same hardware with another
    // build keeps the group.
    const bool noLocalUpgrade = r.text(kHardwareId, kHardwareIdWidth).contains(QLatin1String("HI3518E_72K04Q_T81"))
                                && year == 2014 && month == 9 && day == 26;
    // Hiding the group also hides its online row, whatever the branch below decides for those
    // widgets.
    for (QWidget* w : std::initializer_list<QWidget*>{m_labelLocalUpgrade, m_labelFileName, m_filePath, m_browse,
                                                      m_localUpgrade, m_groupUpgrade})
        w->setVisible(!noLocalUpgrade);

    if (r.u8(kOnlineUpgradeEnable) == 0) {
        m_labelOnline->hide();
        m_onlineVersion->hide();
        m_onlineUpgrade->hide();
    } else {
        m_labelOnline->show();
        m_onlineVersion->show();
        bool offered = false;
        if (r.i32(kOnlineState) <= 0) {
            m_onlineVersion->setText(tr("Online Failed"));
        } else if (r.i32(kNewVersionState) > 0) {
            // Zero padding makes text order equal date order: 2014-10-05 is greater than
            // 2014-09-26, while an unpadded 2014-9-26 would sort after it. This holds for a
            // version date written in the same form. An equal date offers nothing.
            const QByteArray built = QString::asprintf("%04d-%02d-%02d", year, month, day).toLatin1();
            const QByteArray date(m_pAutoMaintainConfig + kVersionDate,
                                  qsizetype(strnlen(m_pAutoMaintainConfig + kVersionDate, kVersionDateWidth)));
            if (date > built) {
                const QString name = r.text(kVersionName, kVersionNameWidth);
                // ABC_V2.1 is shown as V2.1: the underscore is skipped and the V kept.
                const int at = name.indexOf(QLatin1String("_V"));
                // A name without the marker is shown whole.
                m_onlineVersion->setText(at >= 0 ? name.mid(at + 1) : name);
                offered = true;
            }
        }
        if (!offered && r.i32(kOnlineState) > 0)
            m_onlineVersion->setText(tr("Online Version New"));
        m_onlineUpgrade->setVisible(offered);
    }

    const int deleteDays = r.i32(kDeleteDays);
    // Going through -1 makes a selection below count as a change even when the index was already
    // shown, so the slots run and set the visibility of the hour and days fields again.
    m_autoReboot->setCurrentIndex(-1);
    m_atTime->setCurrentIndex(-1);
    m_autoDelete->setCurrentIndex(-1);
    configrecord::selectIndex(m_autoReboot, r.i32(kRebootDay));
    configrecord::selectIndex(m_atTime, r.i32(kRebootHour));
    m_autoDelete->setCurrentIndex(deleteDays > 0 ? 1 : 0);
    m_daysAgo->setText(deleteDays > 0 ? QString::number(deleteDays) : QStringLiteral("1"));

    // Both flags are needed. When the option is not offered, the box keeps its old tick, and
    // onSaveConfig leaves the record byte alone.
    const bool autoOffered = r.u8(kAutoUpgradeFlag1) != 0 && r.u8(kAutoUpgradeFlag2) != 0;
    m_labelAutoUpgrade->setVisible(autoOffered);
    m_autoUpgrade->setVisible(autoOffered);
    if (autoOffered)
        m_autoUpgrade->setChecked(r.u8(kAutoUpgrade) != 0);

    // An export of another device gets no answer here: the page is free for this one. An
    // import ends by its own step, whichever device is shown by then.
    if (m_exportPending && m_transferDevice != lDeviceID) {
        m_exportPending = false;
        m_pImportExportConfig.reset();
    }
    updateTransferButtons();
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void COtherToolFunctionConfig::onSaveConfig()
{
    RecordView r(m_pAutoMaintainConfig, configSize());
    r.setI32(kRebootDay, configrecord::keepUnselected(m_autoReboot, r.i32(kRebootDay), m_autoReboot->currentIndex()));
    r.setI32(kRebootHour, configrecord::keepUnselected(m_atTime, r.i32(kRebootHour), m_atTime->currentIndex()));
    // Only the custom choice stores a day count; 0 in the record stands for never.
    r.setI32(kDeleteDays, m_autoDelete->currentIndex() == 1 ? m_daysAgo->text().toInt() : 0);
    // isHidden() is true only for an explicit hide, whereas isVisible() would also be false while
    // a parent is not on screen, and the setting would then not be stored.
    if (!m_autoUpgrade->isHidden())
        r.setU8(kAutoUpgrade, m_autoUpgrade->isChecked() ? 1 : 0);
    CConfigPageBase::onSaveConfig();
}

void COtherToolFunctionConfig::onNotifyUpdateResult(int type, int result)
{
    // No page owns the export's type: its failure is this page's to tell.
    if (type == kTransferType && m_exportPending) {
        exportFailed();
        return;
    }
    CConfigPageBase::onNotifyUpdateResult(type, result);
}

void COtherToolFunctionConfig::onAutoRebootDayChanged(int index)
{
    // onUpdateConfig passes through -1 on each load; the visibility waits for the real index.
    if (index < 0)
        return;
    m_labelAt->setVisible(index > 0);
    m_atTime->setVisible(index > 0);
}

// The days field belongs to custom deletion, position 1; the -1 of a load is skipped as for the
// reboot day.
void COtherToolFunctionConfig::onAutoDeleteChanged(int index)
{
    if (index < 0)
        return;
    m_daysAgo->setVisible(index > 0);
    m_labelDaysAgo->setVisible(index > 0);
}

// Keeps the text within 1 to 255: 300 becomes 255, and 0, an empty field or text that is no number
// becomes 1. setText brings the slot back once with a valid value, which ends it. A record value
// of 400 is shown, and later saved, as 255.
void COtherToolFunctionConfig::onDaysAgoChanged(QString text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value > 255)
        m_daysAgo->setText(QStringLiteral("255"));
    else if (!ok || value <= 0)
        m_daysAgo->setText(QStringLiteral("1"));
}

// Has to be called after a change to either pending flag; a transfer in one direction blocks both
// buttons.
void COtherToolFunctionConfig::updateTransferButtons()
{
    const bool busy = m_exportPending || m_importPending;
    m_import->setEnabled(!busy);
    m_export->setEnabled(!busy);
}

void COtherToolFunctionConfig::exportFailed()
{
    m_exportPending = false;
    m_pImportExportConfig.reset();
    updateTransferButtons();
    FancyMessageBox::showMessage(tr("Export Config Failed!"));
}

// Only starts the export; the file is written when the answer arrives. The device and channel are
// read after the folder dialog has closed, so they are the ones bound at that moment.
void COtherToolFunctionConfig::onBtnExportConfig()
{
    if (m_exportPending || m_importPending)
        return;
    const QString folder = CDesktopSeams::chooseFolder(this, tr("Export Config File"), QStringLiteral("/"));
    if (folder.isEmpty())
        return;
    m_strExportDir = folder;
    m_pImportExportConfig.reset(new char[size_t(configrecord::kSize<kTransferType>)]());
    m_transferDevice = DeviceConfigContext::deviceId;
    m_transferChannel = DeviceConfigContext::channel;
    // Set before the request, so an answer or failure that arrives during the call is recognised.
    m_exportPending = true;
    updateTransferButtons();
    if (CGlobalLogic::instance()->getDeviceConfig(int32_t(m_transferDevice), m_transferChannel, kTransferType,
                                                  m_pImportExportConfig, configrecord::kSize<kTransferType>, -1)
        != 1)
        exportFailed();
}

// Completes an export: checks that the answer is its own, then the result, then the length, and
// writes the file last. The buffer address tells this request from an earlier one that was given
// up, whose type would be the same.
void COtherToolFunctionConfig::onUpdateExportDeviceConfig(long lDeviceID, int nChannel, int nType, char* pConfig,
                                                          int nResult)
{
    // Only the answer to this page's own request, for the device still bound.
    if (!m_exportPending || nType != kTransferType || !pConfig || pConfig != m_pImportExportConfig.get())
        return;
    // The bound device or channel changed while the export ran: it is given up without a message,
    // and nothing is written.
    if (lDeviceID != DeviceConfigContext::deviceId || nChannel != DeviceConfigContext::channel
        || lDeviceID != m_transferDevice) {
        m_exportPending = false;
        m_pImportExportConfig.reset();
        updateTransferButtons();
        return;
    }
    if (nResult <= 0) {
        exportFailed();
        return;
    }
    const RecordView r(pConfig, configrecord::kSize<kTransferType>);
    const int32_t length = r.i32(kDataLength);
    // The length comes from the device and decides how much is read from the buffer, so beyond
    // kDataMax the write would run past the data area. 0 passes and gives an empty file.
    if (length < 0 || length > kDataMax) {
        exportFailed();
        return;
    }
    const QString path = m_strExportDir + QLatin1Char('/')
                         + exportFileName(r.text(kExportName, kExportNameWidth), QDateTime::currentDateTime());
    if (!writeConfigFile(path, pConfig + kData, length)) {
        exportFailed();
        return;
    }
    m_exportPending = false;
    m_pImportExportConfig.reset();
    updateTransferButtons();
    FancyMessageBox::showMessage(tr("Export Config Success!"));
}

void COtherToolFunctionConfig::onBtnImportConfig()
{
    if (m_exportPending || m_importPending)
        return;
    const QString file = CDesktopSeams::chooseFile(this, tr("Import Config File"), QStringLiteral("/"),
                                                   tr("Cfg (*.cfg)"));
    if (file.isEmpty())
        return;
    // Separate from the export's buffer and handed over to the save; zero-filled, so the bytes
    // after a short file are zero.
    std::shared_ptr<char[]> record(new char[size_t(configrecord::kSize<kTransferType>)]());
    int count = 0;
    if (!readConfigFile(file, record.get() + kData, count))
        return;
    // The record has a fixed size, so the file's real byte count has to travel with it.
    RecordView(record.get(), configrecord::kSize<kTransferType>).setI32(kDataLength, count);
    // Set before submit, so an end reported from within it still clears the flag.
    m_importPending = true;
    updateTransferButtons();
    // The import ends by its own step, answered or not, for the device it went to.
    CSaveQueue::Save save;
    save.device = DeviceConfigContext::deviceId;
    save.channel = DeviceConfigContext::channel;
    save.type = kTransferType;
    save.record = std::move(record);
    save.size = configrecord::kSize<kTransferType>;
    save.owner = this;
    save.name = CConfigPageBase::saveName(kTransferType);
    save.ended = [this](const CSaveQueue::Save& s, const CSaveQueue::Outcome& outcome) {
        importEnded(s.device, outcome);
    };
    CSaveQueue::instance()->submit(std::move(save));
}

void COtherToolFunctionConfig::onUpdateDeviceImportConfigResult(long, int, int, int)
{
    // Each import's end reaches the page from the save queue, also when it ended
    // unanswered or late; the relayed answer adds nothing to it.
}

void COtherToolFunctionConfig::importEnded(long device, const CSaveQueue::Outcome& outcome)
{
    // The buttons wait for the import's first end; a late answer comes after another
    // import may have begun.
    if (!outcome.late) {
        m_importPending = false;
        updateTransferButtons();
    }
    // -100: the device took the file and applies it once restarted, which it is at once.
    const bool taken = outcome.answered && (outcome.result > 0 || outcome.result == KALVO_REBOOT_NEEDED);
    // An end the queue told itself (never sent, no answer in time, or late) gets no
    // second word; a device no longer shown is named.
    CSaveQueue* queue = CSaveQueue::instance();
    if (!queue->telling())
        queue->tell(CSaveQueue::named(device, taken ? tr("Import Config Success!") : tr("Import Config Failed!")));
    // A late answer gets here too: the device is restarted by its own id even when it is no longer
    // shown, but the page is left only if it is the one shown.
    if (outcome.answered && outcome.result == KALVO_REBOOT_NEEDED) {
        CGlobalLogic::instance()->rebootDevice(int32_t(device));
        if (device == DeviceConfigContext::deviceId)
            emit returnToMainPanel();
    }
}

void COtherToolFunctionConfig::onBtnLocalUpgradeBrowse()
{
    const QString file = CDesktopSeams::chooseFile(this, tr("Upgrade File"), QStringLiteral("/"), tr("Bin (*.bin)"));
    if (file.isEmpty())
        return;
    if (file.size() > kPathMax) {
        FancyMessageBox::showMessage(tr("The upgrade filepath is too long!"));
        return;
    }
    m_filePath->setText(file);
}

// The path is checked again because the field can also be typed into.
void COtherToolFunctionConfig::onBtnLocalUpgradeUpgrade()
{
    const QString path = m_filePath->text();
    if (path.isEmpty()) {
        FancyMessageBox::showMessage(tr("Please select a upgrade file!"));
        return;
    }
    if (path.size() > kPathMax) {
        FancyMessageBox::showMessage(tr("The upgrade filepath is too long!"));
        return;
    }
    QByteArray local = path.toLocal8Bit();
    // The bytes belong to local and are gone when this slot returns, so a receiver has to use or
    // copy them during the emit. The last argument is 0 for a file and 1 for an online upgrade.
    emit startUpgrade(local.data(), int(path.size()), 0);
    emit returnToMainPanel();
}

// Sends a copy of the record's upgrade entry. The copy is a member, so unlike the path of a local
// upgrade it outlives this slot.
void COtherToolFunctionConfig::onBtnOnlineUpgradeUpgrade()
{
    std::memset(m_pUpgradeEntry, 0, sizeof m_pUpgradeEntry);
    std::memcpy(m_pUpgradeEntry, m_pAutoMaintainConfig + kUpgradeEntry, kUpgradeEntrySize);
    emit startUpgrade(m_pUpgradeEntry, kUpgradeEntrySize, 1);
    emit returnToMainPanel();
}

// Makes a name usable as one part of a path: cam/1:a becomes cam_1_a, and control characters
// become underscores too. A name of dots only, such as .., could mean a folder and becomes a
// single underscore. An empty name stays empty.
QString COtherToolFunctionConfig::safeComponent(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    bool dotsOnly = !out.isEmpty();
    for (QChar c : out)
        dotsOnly = dotsOnly && c == QLatin1Char('.');
    return dotsOnly ? QStringLiteral("_") : out;
}

// Front at 14:07 on 5 March 2024 gives Cfg_Front_202403051407_.cfg. The time stops at minutes, so
// names can repeat, which writeConfigFile resolves; it also relies on the four-character ending.
QString COtherToolFunctionConfig::exportFileName(const QString& exportName, const QDateTime& when)
{
    return QStringLiteral("Cfg_") + safeComponent(exportName) + QLatin1Char('_')
           + when.toString(QStringLiteral("yyyyMMddhhmm")) + QStringLiteral("_.cfg");
}

// The data buffer needs room for kDataMax bytes, where reading stops. False means only that the
// file could not be opened.
bool COtherToolFunctionConfig::readConfigFile(const QString& path, char* data, int& count)
{
    count = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 got = file.read(data, kDataMax);
    count = got > 0 ? int(got) : 0;
    return true;
}

// Creates the file under the first free name: with Cfg_Front_202403051407_.cfg taken, the next try
// is Cfg_Front_202403051407_1.cfg. The path has to end in .cfg.
bool COtherToolFunctionConfig::writeConfigFile(const QString& path, const char* data, int length)
{
    // Never onto an earlier export: a second one in the same minute gets a number.
    QString target = path;
    QFile file;
    for (int n = 1; n < 1000; ++n) {
        file.setFileName(target);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        // Failing to open a name that does not exist has another cause, such as a missing folder,
        // which a new number would not cure.
        if (!file.exists())
            return false;
        QString base = path;
        // Cuts .cfg from the original path, so the numbers replace one another rather than pile
        // up.
        base.chop(4);
        target = base + QString::number(n) + QStringLiteral(".cfg");
    }
    if (!file.isOpen())
        return false;
    const bool written = length <= 0 || file.write(data, length) == length;
    file.close();
    // Checked after close(), since buffered data may reach the disk only there and a full disk
    // shows up then. NewOnly ensures that the file removed is the one created here.
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return false;
    }
    return true;
}
