#include "cbackupwidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <cstdio>


#include "appfolder.h"
#include "cdesktopseams.h"
#include "cgloballogic.h"
#include "cmessagebox.h"
#include "datafiles.h"
#include "fancymessagebox.h"
#include "recordtext.h"
#include "kalvo_client.h"
#include "userdatafolder.h"

namespace {

bool IsInside(const QString& path, const QString& folder)
{
    const QString p = QFileInfo(path).canonicalFilePath();
    const QString f = QFileInfo(folder).canonicalFilePath();
    return !p.isEmpty() && !f.isEmpty() && (p == f || p.startsWith(f + QLatin1Char('/')));
}

// Log files an earlier copy left beside a file of the backup would be laid over the new
// file at a restore.
bool RemoveDatabaseSides(const QByteArray& file)
{
    for (const char* side : torvik::datafiles::kDatabaseSides)
        if (!torvik::datafiles::RemoveIfThere(file + side))
            return false;
    return true;
}

enum class DatabaseCopy { Copied, Failed, NoDatabase };

// A database the library does not keep (the program's own log store, written by its log
// thread) as committed: one read transaction on a connection of its own, which waits for
// a write in progress instead of copying the pages it has put in the file so far.
DatabaseCopy CopyCommitted(const QByteArray& source, const QByteArray& copy)
{
    static std::atomic<int> serial{0};
    const QString connection = QStringLiteral("backup_%1").arg(++serial);
    DatabaseCopy result = DatabaseCopy::Failed;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QFile::decodeName(source));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery vacuum(db);
            if (vacuum.prepare(QStringLiteral("VACUUM INTO ?"))) {
                vacuum.addBindValue(QFile::decodeName(copy));
                if (vacuum.exec())
                    result = DatabaseCopy::Copied;
            }
            constexpr int kNotADatabase = 26;
            if (result != DatabaseCopy::Copied && vacuum.lastError().nativeErrorCode().toInt() == kNotADatabase)
                result = DatabaseCopy::NoDatabase;
            vacuum.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (result != DatabaseCopy::Copied)
        torvik::datafiles::Remove(copy);
    return result;
}

// A store of the library is copied by the library, as committed (its write-ahead log
// included) and with no write in the middle; another database through SQLite as well;
// a file that is no database, as it lies.
bool CopyDataFile(const QString& folder, const QByteArray& name, const QString& target, const char* suffix)
{
    namespace df = torvik::datafiles;
    const QByteArray source = df::Child(folder, name);
    const QByteArray temporary = df::Temporary(target, name, suffix);
    const QByteArray copy = df::Child(target, name);
    const bool database = name.toLower().endsWith(".db");
    // SQLite takes a name as UTF-8: one that is not cannot be named to it.
    const bool named = QFile::decodeName(source).toUtf8() == source && QFile::decodeName(temporary).toUtf8() == temporary;
    df::Remove(temporary);
    DatabaseCopy own = DatabaseCopy::NoDatabase;
    if (database && named) {
        // Every store the library keeps is a .db file.
        const int32_t copied = Kalvo_Client_BackupStore(source.constData(), temporary.constData());
        if (copied == KALVO_FAILED)
            return false;
        own = copied == KALVO_OK ? DatabaseCopy::Copied : CopyCommitted(source, temporary);
    }
    if (own == DatabaseCopy::Failed || (own == DatabaseCopy::NoDatabase && !df::CopyTo(source, temporary)))
        return false;
    if (database && !RemoveDatabaseSides(copy)) {
        df::Remove(temporary);
        return false;
    }
    return df::Replace(temporary, copy);
}

QWidget* Grid(QGroupBox* box, const QSize& size, QGridLayout** grid)
{
    auto* holder = new QWidget(box);
    holder->setFixedSize(size);
    holder->move(30, 30);
    *grid = new QGridLayout(holder);
    (*grid)->setContentsMargins(0, 0, 0, 0);
    return holder;
}

QLineEdit* PathField(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setEnabled(false);
    return edit;
}

}  // namespace

CBackupWidget::CBackupWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 4);

    auto* database = new QGroupBox(tr("Database Backup"), this);
    database->setObjectName(QStringLiteral("ButtonPanelGroup"));
    QGridLayout* grid = nullptr;
    QWidget* holder = Grid(database, QSize(700, 150), &grid);
    m_backupPath = PathField(holder);
    m_recoveryPath = PathField(holder);
    grid->addWidget(new QLabel(tr("Backup data path:"), holder), 0, 0);
    grid->addWidget(m_backupPath, 0, 1);
    grid->addWidget(button(tr("Browse"), &CBackupWidget::onDevicesExportPathBtnClicked), 0, 2);
    grid->addWidget(button(tr("Backup"), &CBackupWidget::onDevicesExportClicked), 0, 3);
    grid->addWidget(new QLabel(tr("Recovery data path:"), holder), 1, 0);
    grid->addWidget(m_recoveryPath, 1, 1);
    grid->addWidget(button(tr("Browse"), &CBackupWidget::onDevicesImportPathBtnClicked), 1, 2);
    grid->addWidget(button(tr("Recovery"), &CBackupWidget::onDevicesImportClicked), 1, 3);
    layout->addWidget(database);

    auto* record = new QGroupBox(tr("Record Backup"), this);
    record->setObjectName(QStringLiteral("ButtonPanelGroup"));
    holder = Grid(record, QSize(780, 150), &grid);
    m_h264File = PathField(holder);
    m_aviFolder = PathField(holder);
    m_aviFolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    grid->addWidget(new QLabel(tr("H264 Record file:"), holder), 3, 0);
    grid->addWidget(m_h264File, 3, 1);
    grid->addWidget(button(tr("Browse"), &CBackupWidget::onbtnH264BackClicked), 3, 2);
    grid->addWidget(new QLabel(tr("Save avi File path:"), holder), 4, 0);
    grid->addWidget(m_aviFolder, 4, 1);
    grid->addWidget(button(tr("Browse"), &CBackupWidget::onbtnAviBrowseClicked), 4, 2);
    grid->addWidget(button(tr("H264 to avi Convert"), &CBackupWidget::onbtnConvertClicked), 4, 3);
    layout->addWidget(record);
}

QToolButton* CBackupWidget::button(const QString& text, void (CBackupWidget::*slot)())
{
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("CommonToolButton"));
    b->setText(text);
    connect(b, &QToolButton::clicked, this, slot);
    return b;
}

const QStringList& CBackupWidget::dataExtensions()
{
    return torvik::datafiles::DataFileExtensions();
}

const QStringList& CBackupWidget::pictureExtensions()
{
    return torvik::datafiles::MapPictureExtensions();
}

QString CBackupWidget::userDataFolder()
{
    CGlobalLogic::instance();
    Kalvo_UserInfo user{};
    if (Kalvo_Client_GetLoginedUser(&user) != 1)
        return QString();
    return torvik::UserDataFolder(recordtext::Text(user.Name), 0);
}

void CBackupWidget::choosePath(QLineEdit* field, bool folder)
{
    const QString path = folder
        ? CDesktopSeams::chooseFolder(this, tr("browse folder"), QStringLiteral("/"))
        : CDesktopSeams::chooseFile(this, tr("Look up File"), QStringLiteral("/"),
                                    tr("H264 Record File") + QStringLiteral("(*.h264)"));
    if (path.contains(QLatin1Char('\''))) {
        FancyMessageBox::showMessage(tr("path name can't contains American single quotes!"));
        return;
    }
    field->setText(path);
}

void CBackupWidget::onDevicesExportPathBtnClicked() { choosePath(m_backupPath, true); }
void CBackupWidget::onDevicesImportPathBtnClicked() { choosePath(m_recoveryPath, true); }
void CBackupWidget::onbtnH264BackClicked() { choosePath(m_h264File, false); }
void CBackupWidget::onbtnAviBrowseClicked() { choosePath(m_aviFolder, true); }

void CBackupWidget::onDevicesExportClicked()
{
    const QString target = m_backupPath->text();
    if (target.contains(QLatin1Char('\''))) {
        FancyMessageBox::showMessage(tr("path name can't contains American single quotes!"));
        return;
    }
    if (target.isEmpty() || !QFileInfo(target).isDir()) {
        FancyMessageBox::showMessage(tr("please select file path"));
        return;
    }
    const QString data = userDataFolder();
    if (data.isEmpty() || !QFileInfo(data).isDir())
        return;
    // Copying the data folder into itself would replace each file by itself.
    if (IsInside(target, data)) {
        FancyMessageBox::showMessage(tr("The backup path must not be inside the user's data folder"));
        return;
    }

    // Names go to the file system as bytes: one that begins with ':' is a resource path to Qt.
    namespace df = torvik::datafiles;
    constexpr char kSuffix[] = ".copying";
    QStringList failed;
    for (const QByteArray& name : df::Matching(data, dataExtensions())) {
        if (!CopyDataFile(data, name, target, kSuffix))
            failed << df::Shown(name);
    }
    const QString maps = target + QStringLiteral("/maps");
    // A folder made is on the disk only once the folder holding it is synced.
    if (!QFileInfo(maps).isDir() && !(QDir().mkdir(maps) && df::Sync(QFile::encodeName(target))))
        failed << QStringLiteral("maps");
    const QString dataMaps = data + QStringLiteral("/maps");
    for (const QByteArray& name : df::Matching(dataMaps, pictureExtensions())) {
        if (!df::CopyOver(df::Child(dataMaps, name), maps, name, kSuffix))
            failed << QStringLiteral("maps/") + df::Shown(name);
    }
    if (failed.isEmpty())
        FancyMessageBox::showMessage(tr("Backup data succeed"));
    else
        FancyMessageBox::showMessage(tr("Backup data failed: %1").arg(failed.join(QStringLiteral(", "))));
}

void CBackupWidget::onDevicesImportClicked()
{
    const QString source = m_recoveryPath->text();
    if (source.contains(QLatin1Char('\''))) {
        FancyMessageBox::showMessage(tr("path name can't contains American single quotes!"));
        return;
    }
    if (source.isEmpty() || !QFileInfo(source).isDir()) {
        FancyMessageBox::showMessage(tr("please select file path"));
        return;
    }
    // The restore tool empties the maps folder whatever it finds: a folder without data is no backup.
    if (torvik::datafiles::Matching(source, dataExtensions()).isEmpty()) {
        FancyMessageBox::showMessage(tr("No backup data in this path"));
        return;
    }
    const int answer = CMessageBox::question(
        QApplication::activeWindow(), tr("Prompt"),
        tr("Recovery data need reboot the application, do you reboot application now?"), tr("Yes"), tr("No"),
        QString(), 0, -1);
    if (answer != 0)
        return;
    const QString data = userDataFolder();
    if (data.isEmpty())
        return;
    // The tool sits beside this program; the data folder may be kept apart ($TORVIK_HOME,
    // which the tool inherits).
    const QString tool = torvik::InProgramFolder(QStringLiteral("tessary"));
    if (!CDesktopSeams::startDetached(tool, {source, data})) {
        // The program stays: nothing was restored, and a toast fades before it is read.
        CMessageBox::warning(QApplication::activeWindow(), tr("Prompt"),
                             tr("The restore tool could not be started:\n%1\nNothing was restored.").arg(tool), tr("OK"));
        return;
    }
    CDesktopSeams::quit(0);
}

void CBackupWidget::onbtnConvertClicked()
{
    const QString source = m_h264File->text();
    if (source.isEmpty() || !source.endsWith(QStringLiteral(".h264"))) {
        FancyMessageBox::showMessage(tr("Please select record file format in h264"));
        return;
    }
    const QString folder = m_aviFolder->text();
    if (folder.isEmpty()) {
        FancyMessageBox::showMessage(tr("please select file path"));
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        FancyMessageBox::showMessage(tr("Directory does not exist"));
        return;
    }
    QString name = source.mid(source.lastIndexOf(QLatin1Char('/')));
    name.chop(5);
    if (!name.startsWith(QLatin1Char('/')))
        name.prepend(QLatin1Char('/'));
    const QString target = folder + name + QStringLiteral(".avi");
    if (QFileInfo::exists(target)) {
        const int answer = CMessageBox::question(QApplication::activeWindow(), tr("Prompt"),
                                                 tr("%1 exists already, replace it?").arg(target), tr("Yes"), tr("No"),
                                                 QString(), 0, -1);
        if (answer != 0)
            return;
    }
    // A failed conversion keeps the older AVI: the new one is made beside it first.
    const QString temporary = folder + name + QStringLiteral(".converting.avi");
    QFile::remove(temporary);
    const int result = CGlobalLogic::instance()->changeRecordFormatToAvi(source, temporary);
    const bool made = result == 1 && QFileInfo(temporary).size() > 0 &&
                      std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
    QFile::remove(temporary);
    FancyMessageBox::showMessage(made ? tr("Convert succeed") : tr("Convert failed"));
}
