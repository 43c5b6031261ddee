#pragma once

// Record files of this computer for the playback tests: the test pattern with its
// private headers, as the library's own recording writes them.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstring>

#include "ctestpattern.h"
#include "kalvo_client.h"

// The record's bytes, stamped from start.
inline QByteArray PrivateFile(const QDateTime& start, int seconds)
{
    const auto loop = CTestPattern::Get(176, 144, 25);
    QByteArray out;
    const int frames = seconds * 25;
    for (int i = 0; i < frames; ++i) {
        const CTestPattern::SFrame& f = loop->at(size_t(i) % loop->size());
        out += CTestPattern::Stamp(f, start.addMSecs(qint64(i) * 40), 25, 176, 144, false);
    }
    return out;
}

// That record written to path, named as the API names a local file of type 1; its file
// name stays empty when the file cannot be written.
inline Kalvo_RecordInfo WriteLocalRecord(const QString& path, const QDateTime& start, int seconds, int device)
{
    Kalvo_RecordInfo r{};
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(PrivateFile(start, seconds)) < 0)
        return r;
    r.DeviceID = device;
    r.Type = 1;
    r.StartTime = start.toSecsSinceEpoch();
    r.EndTime = start.toSecsSinceEpoch() + seconds;
    std::strncpy(r.FileName, path.toUtf8().constData(), sizeof r.FileName - 1);
    return r;
}
