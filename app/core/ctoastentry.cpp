#include "ctoastentry.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

QMutex g_lock;
IToastSink* g_sink = nullptr;  // read and written on the GUI thread only
QStringList g_kept;

void Keep(const QString& text)
{
    QMutexLocker lock(&g_lock);
    g_kept.append(text);
    while (g_kept.size() > CToastEntry::kMaxKept)
        g_kept.removeFirst();
}

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

void CToastEntry::postMessage(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        Keep(text);
        return;
    }
    // Queued even on the GUI thread: a library call that reports on its caller's
    // thread must not have a widget drawn inside it.
    QMetaObject::invokeMethod(app, [text] { showMessage(text); }, Qt::QueuedConnection);
}

void CToastEntry::showMessage(const QString& text)
{
    if (!OnGuiThread()) {
        postMessage(text);
        return;
    }
    if (g_sink)
        g_sink->showMessage(text);
    else
        Keep(text);
}

void CToastEntry::setSink(IToastSink* sink)
{
    g_sink = sink;
}

IToastSink* CToastEntry::sink()
{
    return g_sink;
}

QStringList CToastEntry::keptMessages()
{
    QMutexLocker lock(&g_lock);
    return g_kept;
}

void CToastEntry::clearKept()
{
    QMutexLocker lock(&g_lock);
    g_kept.clear();
}
