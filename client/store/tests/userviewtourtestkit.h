#pragma once

// Shared by the user, view-project and tour store tests: a temporary application
// folder per case, the store-open failure callback, the error log, damaged files and
// a second process that reads the stores back.

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>

#include "appfolder.h"
#include "ceventsink.h"
#include "cwritelogthread.h"

#if defined(__SANITIZE_THREAD__)
// These tests start a fresh process (QProcess forks) while the error-log writer's
// thread runs; the race detector would stop the program at the next thread it
// starts. The child execs at once, so that is safe here.
extern "C" __attribute__((used)) const char* __tsan_default_options()
{
    return "die_after_fork=0";
}
#endif

namespace uvtest {

inline void SetText(char* field, std::size_t size, const QByteArray& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.constData(), std::min<std::size_t>(size, std::size_t(text.size())));
}

inline QByteArray Text(const char* field, std::size_t size)
{
    return QByteArray(field, qsizetype(strnlen(field, size)));
}

template <typename Record>
QByteArray Hex(const Record& r)
{
    return QByteArray(reinterpret_cast<const char*>(&r), sizeof r).toHex();
}

// What the user callback saw: store-open failures (7, 0) with their text, and
// removed view projects (3, 22) with a copy of the record they point at.
struct Callbacks
{
    struct Event
    {
        int32_t type;
        int32_t code;
        intptr_t v[6];
        QByteArray bytes;
    };
    static constexpr int kViewRecordSize = 1100;

    static QMutex& Lock()
    {
        static QMutex lock;
        return lock;
    }
    static QList<Event>& Events()
    {
        static QList<Event> events;
        return events;
    }
    static void Install()
    {
        CEventSink::SetCallback(
            [](int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
               intptr_t v6, void*) {
                Event e{type, code, {v1, v2, v3, v4, v5, v6}, {}};
                if (type == 7 && code == 0 && v4)
                    e.bytes = QByteArray(reinterpret_cast<const char*>(v4));
                else if (type == 3 && code == 22 && v4)
                    e.bytes = QByteArray(reinterpret_cast<const char*>(v4), kViewRecordSize);
                QMutexLocker lock(&Lock());
                Events().append(e);
                return 0;
            },
            nullptr);
    }
    static QList<Event> Take()
    {
        QMutexLocker lock(&Lock());
        return std::exchange(Events(), {});
    }
    // The texts of the open failures among the events taken.
    static QList<QByteArray> OpenFailures(const QList<Event>& events)
    {
        QList<QByteArray> texts;
        for (const Event& e : events) {
            if (e.type == 7 && e.code == 0)
                texts << e.bytes;
        }
        return texts;
    }
};

// One application folder per case; the error log starts afresh in it.
class CCaseHome
{
public:
    CCaseHome()
    {
        qputenv("TORVIK_HOME", m_dir.path().toLocal8Bit());
        CWriteLogThread::DestroyInstance();
    }
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& relative) const { return m_dir.filePath(relative); }

    void WriteFile(const QString& relative, const QByteArray& content) const
    {
        const QString file = FilePath(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    QByteArray Digest(const QString& relative) const
    {
        QFile f(FilePath(relative));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }

    // Every line the error log holds so far (the writer is flushed and restarted).
    QString ErrorLog() const
    {
        CWriteLogThread::DestroyInstance();
        QString all;
        QDirIterator it(FilePath(QStringLiteral("ErrorLog")), {QStringLiteral("*.txt")}, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    // Every byte of every file under a folder of the case.
    QByteArray AllBytes(const QString& relative) const
    {
        QByteArray all;
        QDirIterator it(FilePath(relative), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

private:
    QTemporaryDir m_dir;
};

// Damaged database files.
inline void AddCorruptFileRows()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray noise(8192, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) & 0xff);
    QTest::newRow("random bytes") << noise;
    QTest::newRow("truncated header") << QByteArray("SQLite format 3\0\x10\x00\x01\x01", 20);
}

// Runs this test program again, in the same application folder, with one argument
// that makes it print what a fresh process reads back; one line per record.
inline QList<QByteArray> ReadBackInFreshProcess(const QString& home, const QString& argument)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TORVIK_HOME"), home);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {argument});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        qWarning("fresh process failed: %s", child.readAllStandardError().constData());
        return {QByteArrayLiteral("<failed>")};
    }
    QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

}  // namespace uvtest
