#include "tessary.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QMessageBox>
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
    // Killed first: a box telling what was not restored runs the event loop again.
    killTimer(m_timerId);
    m_timerId = 0;
    RecoveryData();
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
            qDebug() << "not restored:" << name;
        for (const QString& reason : reasons)
            qDebug() << reason;
    } else {
        qDebug() << "backup and data folder must be two named folders, the data folder below data/; nothing restored";
    }

    QProcess::startDetached(torvik::InProgramFolder(QString::fromLatin1(MainProgram)), {});
    QThread::msleep(500);
    if (!notRestored.isEmpty())
        tellNotRestored(notRestored, reasons);
}

void Tessary::tellNotRestored(const QStringList& names, const QStringList& reasons)
{
    QString text = tr("These files were not restored and stay as they were:") + QLatin1Char('\n') +
                   names.join(QStringLiteral(", "));
    if (!reasons.isEmpty())
        text += QStringLiteral("\n\n") + reasons.join(QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("notRestored"));
    box.exec();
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
