#pragma once

// What the end-to-end flows against the simulator share: its devices, its picture and
// what ffprobe reads from a recorded file.
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include "csimfleet.h"

namespace liveflow {

inline SSimDeviceConfig SimDevice(const QString& id, const QString& address, const char* password, bool h265 = false)
{
    SSimDeviceConfig d;
    d.id = id;
    d.name = id;
    d.address = address;
    d.users = {{QStringLiteral("admin"), QString::fromLatin1(password)}};
    d.analog = 4;
    d.serial = QStringLiteral("SN-") + id;
    d.h265 = h265;
    return d;
}

// The simulator's picture: grey stripes of two brightness levels, so a decoded pane
// holds both dark and light pixels; a blank or uniform picture does not.
inline bool LooksLikePattern(const QImage& image)
{
    if (image.isNull())
        return false;
    int dark = 0, light = 0, samples = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            const int g = qGray(image.pixel(x, y));
            dark += g > 25 && g < 90 ? 1 : 0;
            light += g > 130 && g < 210 ? 1 : 0;
            ++samples;
        }
    return dark > samples / 5 && light > samples / 5;
}

struct Probe
{
    QString codec;
    int frames = -1;
    double duration = -1;
};

// The first stream's codec, its frames counted by decoding, and the container's duration.
inline Probe ProbeFile(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-show_entries",
                                        "stream=codec_name,nb_read_frames:format=duration", "-of", "json", path});
    Probe out;
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return out;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonArray streams = root.value("streams").toArray();
    if (streams.isEmpty())
        return out;
    out.codec = streams.at(0).toObject().value("codec_name").toString();
    out.frames = streams.at(0).toObject().value("nb_read_frames").toString().toInt();
    out.duration = root.value("format").toObject().value("duration").toString().toDouble();
    return out;
}

}  // namespace liveflow
