/*
 * Routes dialogs, file manager requests and program exit through hooks kept in file-level
 * variables, and falls back to Qt or D-Bus when a hook is empty. The hooks are shared by the whole
 * process, so one that is set stays in force until it is replaced. Starting a program is passed to
 * CProcessLauncher, which also holds that hook.
 */
#include "cdesktopseams.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace {

CDesktopSeams::FolderChooser g_folderChooser;
CDesktopSeams::FileChooser g_fileChooser;
CDesktopSeams::Opener g_opener;
CDesktopSeams::Quitter g_quitter;

}  // namespace

QString CDesktopSeams::chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    // The hook gets no parent widget. A cancelled Qt dialog returns an empty string, so callers
    // must check for that.
    if (g_folderChooser)
        return g_folderChooser(title, start);
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

QString CDesktopSeams::chooseFile(QWidget* parent, const QString& title, const QString& start, const QString& filter)
{
    if (g_fileChooser)
        return g_fileChooser(title, start, filter);
    return QFileDialog::getOpenFileName(parent, title, start, filter);
}

bool CDesktopSeams::startDetached(const QString& program, const QStringList& arguments)
{
    return CProcessLauncher::startDetached(program, arguments);
}

void CDesktopSeams::showInFolder(const QString& path)
{
    if (g_opener) {
        g_opener(path);
        return;
    }
    // The file manager is another process with its own working directory, so the path is made
    // absolute before it becomes a URL.
    const QUrl file = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString()} << QString();
    // Blocks the caller for up to 3 seconds. An error or a timeout is not a ReplyMessage, and then
    // the containing folder is opened without a selection.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void CDesktopSeams::quit(int code)
{
    if (g_quitter) {
        g_quitter(code);
        return;
    }
    // Only asks the running event loop to return this code; statements after the call still run.
    QCoreApplication::exit(code);
}

// Passing an empty function brings back the default behaviour.
void CDesktopSeams::setFolderChooser(FolderChooser hook) { g_folderChooser = std::move(hook); }
void CDesktopSeams::setFileChooser(FileChooser hook) { g_fileChooser = std::move(hook); }
void CDesktopSeams::setLauncher(Launcher hook) { CProcessLauncher::setLauncher(std::move(hook)); }
void CDesktopSeams::setOpener(Opener hook) { g_opener = std::move(hook); }
void CDesktopSeams::setQuitter(Quitter hook) { g_quitter = std::move(hook); }
