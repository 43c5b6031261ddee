#pragma once

#include <QDialog>

#include "tessaryclass.h"

class QApplication;

// The restore tool's window. About a second after it shows, it waits for the main
// program of its data's folder to end (saying so, with a Cancel that restores nothing),
// puts the backup back into the data folder and starts the main program again; files it
// could not restore, or a journal it set aside, are then named in a box. Then the event
// loop ends.
class Tessary : public QDialog
{
    Q_OBJECT
public:
    Tessary(const QString& backupFolder, const QString& dataFolder, QWidget* parent = nullptr);

    void startTimer();
    void RecoveryData();

    // The whole program: translation, window, timer and event loop.
    static int run(QApplication& app);

    // The translation that the language of appFolder's config.ini names, installed in
    // programFolder; empty when it names none.
    static QString translationFile(const QString& appFolder, const QString& programFolder);

    static constexpr const char* MainProgram = "torvik";

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // false when the operator cancelled the wait.
    bool waitForMainProgram();
    void showWaiting(qint64 pid);
    // The files not restored and why, or what else the operator must know of a restore.
    void tell(const QStringList& notRestored, const QStringList& reasons);

    TessaryClass ui;
    QString m_backupFolder;
    QString m_dataFolder;
    int m_timerId = 0;
};
