#include "tessary.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QTranslator>

#include "appfolder.h"
#include "cinisettings.h"
#include "cprocesslist.h"
#include "crecoverycopy.h"
#include "tracelog.h"

namespace {

// The box wraps its text between words only and cuts off a word longer than its line: a
// long name or path gets a break opportunity, unseen, every so many characters (never
// inside a character or before its accent).
QString Breakable(const QString& text)
{
    constexpr int kLongest = 40;
    QString broken;
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongest && !c.isLowSurrogate() && !c.isMark()) {
            broken += QChar(0x200B);
            run = 1;
        }
        broken += c;
    }
    return broken;
}

}  // namespace

Tessary::Tessary(const QString& backupFolder, const QString& dataFolder, QWidget* parent)
    : QDialog(parent)
    , m_backupFolder(backupFolder)
    , m_dataFolder(dataFolder)
{
    ui.setupUi(this);
    ui.label->setText(tr("Data is recovering, please wait a moment"));
}

void Tessary::startTimer()
{
    m_timerId = QObject::startTimer(1000);
}

void Tessary::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId)
        return;
    // Killed first: a box telling what was not restored runs the event loop again.
    killTimer(m_timerId);
    m_timerId = 0;
    RecoveryData();
    QCoreApplication::exit(0);
}

bool Tessary::waitForMainProgram()
{
    // The main program of this data's folder holds its files; one of another data
    // folder, started from the same programs' folder or another, does not.
    const QString name = QString::fromLatin1(MainProgram);
    const QString folder = torvik::ApplicationFolder();
    const qint64 pid = CProcessList::runningOn(name, folder);
    if (pid == 0)
        return true;

    const QString text = ui.label->text();
    const QRect labelAt = ui.label->geometry();
    const QSize size = this->size();
    showWaiting(pid);
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        // A program started again meanwhile is named by its own id.
        if (const qint64 now = CProcessList::runningOn(name, folder))
            showWaiting(now);
        else
            loop.exit(0);
    });
    connect(ui.cancel, &QPushButton::clicked, &loop, [&loop] { loop.exit(1); });
    connect(this, &QDialog::rejected, &loop, [&loop] { loop.exit(1); });
    poll.start(1000);
    const bool ended = loop.exec() == 0;
    disconnect(ui.cancel, nullptr, &loop, nullptr);
    disconnect(this, &QDialog::rejected, &loop, nullptr);
    ui.cancel->hide();
    ui.label->setWordWrap(false);
    ui.label->setGeometry(labelAt);
    ui.label->setText(text);
    resize(size);
    return ended;
}

void Tessary::showWaiting(qint64 pid)
{
    qCDebug(lcTorvikTrace) << "waiting for" << MainProgram << pid;
    ui.label->setWordWrap(true);
    ui.label->setText(tr("Waiting for %1 (process %2) to end.\nIt still uses the data in %3\n"
                         "The backup is restored once it has ended.")
                          .arg(QString::fromLatin1(MainProgram))
                          .arg(pid)
                          .arg(QDir::toNativeSeparators(torvik::ApplicationFolder())));
    resize(440, 136);
    ui.label->setGeometry(QRect(20, 12, 400, 80));
    ui.cancel->adjustSize();
    ui.cancel->move(width() - 20 - ui.cancel->width(), height() - 12 - ui.cancel->height());
    ui.cancel->show();
}

void Tessary::RecoveryData()
{
    qCDebug(lcTorvikTrace) << "restoring" << m_backupFolder << "into" << m_dataFolder;
    if (!waitForMainProgram()) {
        // The program still runs: nothing is touched and nothing is started twice.
        qCDebug(lcTorvikTrace) << "restore cancelled; nothing restored";
        return;
    }

    QStringList notRestored;
    QStringList reasons;
    CRecoveryCopy copy(m_backupFolder, m_dataFolder, torvik::InApplicationFolder(QStringLiteral("data")));
    if (copy.isUsable()) {
        copy.copyDataFiles();
        notRestored << copy.failures();
        reasons << copy.reasons();
        copy.replaceMapPictures();
        for (const QString& name : copy.failures())
            notRestored << QStringLiteral("maps/") + name;
        for (const QString& name : notRestored)
            qCDebug(lcTorvikTrace) << "not restored:" << name;
        for (const QString& reason : reasons)
            qCDebug(lcTorvikTrace) << reason;
    } else {
        qCDebug(lcTorvikTrace)
            << "backup and data folder must be two named folders, the data folder below data/; nothing restored";
    }

    // The program of this installation, on the same data folder: $TORVIK_HOME is inherited.
    QProcess::startDetached(torvik::InProgramFolder(QString::fromLatin1(MainProgram)), {});
    QThread::msleep(500);
    if (!notRestored.isEmpty() || !reasons.isEmpty())
        tell(notRestored, reasons);
}

void Tessary::tell(const QStringList& notRestored, const QStringList& reasons)
{
    QString text = notRestored.isEmpty() ? tr("The backup was restored.")
                                         : tr("These files were not restored and stay as they were:") +
                                               QLatin1Char('\n') + notRestored.join(QStringLiteral(", "));
    if (!reasons.isEmpty())
        text += QStringLiteral("\n\n") + reasons.join(QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Warning, windowTitle(), Breakable(text), QMessageBox::Ok, this);
    box.setObjectName(notRestored.isEmpty() ? QStringLiteral("restored") : QStringLiteral("notRestored"));
    box.exec();
}

QString Tessary::translationFile(const QString& appFolder, const QString& programFolder)
{
    const CIniSettings settings(QDir(appFolder).filePath(QStringLiteral("config.ini")));
    const QString language = settings.Value(QStringLiteral("Local/Language")).toString();
    // Any other value could name a file outside the translations folder.
    if (!torvik::IsPlainLanguageName(language))
        return QString();
    return programFolder + QStringLiteral("/translations/RecoveryData/") + language + QStringLiteral(".qm");
}

int Tessary::run(QApplication& app)
{
    app.setWindowIcon(QIcon(QStringLiteral(":/Tessary/Backup.png")));
    QTranslator translator;
    const QString translation = translationFile(torvik::ApplicationFolder(), torvik::ProgramFolder());
    if (!translation.isEmpty() && translator.load(translation))
        app.installTranslator(&translator);

    const QStringList args = app.arguments();
    Tessary window(args.value(1), args.value(2));
    window.show();
    window.startTimer();
    return app.exec();
}
