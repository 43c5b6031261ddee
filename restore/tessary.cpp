#include "tessary.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QTimerEvent>
#include <QTranslator>

#include "appfolder.h"
#include "cinisettings.h"
#include "cprocesslist.h"
#include "crecoverycopy.h"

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
    RecoveryData();
    killTimer(m_timerId);
    m_timerId = 0;
    QCoreApplication::exit(0);
}

void Tessary::RecoveryData()
{
    qDebug() << "RecoveryData()";
    // The main program is the one beside this tool; the data folder may be kept apart
    // ($TORVIK_HOME, which the restarted program inherits).
    const QString programFolder = torvik::ProgramFolder();
    while (CProcessList::isRunning(QString::fromLatin1(MainProgram), programFolder)) {
        qDebug() << "waiting for" << MainProgram;
        QThread::msleep(1000);
    }

    CRecoveryCopy copy(m_backupFolder, m_dataFolder, torvik::InApplicationFolder(QStringLiteral("data")));
    if (copy.isUsable()) {
        copy.copyDataFiles();
        for (const QString& name : copy.failures())
            qDebug() << "not restored:" << name;
        copy.replaceMapPictures();
        for (const QString& name : copy.failures())
            qDebug() << "map picture not restored:" << name;
    } else {
        qDebug() << "backup and data folder must be two named folders, the data folder below data/; nothing restored";
    }

    QProcess::startDetached(torvik::InProgramFolder(QString::fromLatin1(MainProgram)), {});
    QThread::msleep(500);
}

QString Tessary::translationFile(const QString& appFolder)
{
    const CIniSettings settings(QDir(appFolder).filePath(QStringLiteral("config.ini")));
    const QString language = settings.Value(QStringLiteral("Local/Language")).toString();
    // Any other value could name a file outside the translations folder.
    if (!torvik::IsPlainLanguageName(language))
        return QString();
    return appFolder + QStringLiteral("/translations/RecoveryData/") + language + QStringLiteral(".qm");
}

int Tessary::run(QApplication& app)
{
    app.setWindowIcon(QIcon(QStringLiteral(":/Tessary/Backup.png")));
    const QString appFolder = torvik::ApplicationFolder();
    QTranslator translator;
    const QString translation = translationFile(appFolder);
    if (!translation.isEmpty() && translator.load(translation))
        app.installTranslator(&translator);

    const QStringList args = app.arguments();
    Tessary window(args.value(1), args.value(2));
    window.show();
    window.startTimer();
    return app.exec();
}
