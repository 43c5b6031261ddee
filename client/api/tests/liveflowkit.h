#pragma once

// What the end-to-end flows against the simulator share: its devices, its picture and
// what ffprobe reads from a recorded file.
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

// The files below a folder whose names match a pattern, at any depth.
inline QStringList FilesBelow(const QString& folder, const QString& pattern)
{
    QStringList out;
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// The simulator's picture: grey stripes of two brightness levels, so a decoded pane
// holds both dark and light pixels; a blank or uniform picture does not.
// Loads Qt's image format plugins on this thread before the library's threads start.
// Qt fills its plugin store on first use under a lock the race detector cannot see, so
// a snapshot written on a library thread after a picture read here would read the
// store's entries with no hand-over the detector knows of.
inline void LoadImagePlugins()
{
    QImageReader::supportedImageFormats();
    QImageWriter::supportedImageFormats();
}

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
// Not through QProcess: its child shares our memory until exec and makes calls the race
// detector hooks, on this thread's state, which then misses later hand-overs.
inline Probe ProbeFile(const QString& path)
{
    Probe out;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const QByteArray file = path.toLocal8Bit();
    const char* argv[] = {"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                          "stream=codec_name,nb_read_frames:format=duration", "-of", "json", file.constData(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffprobe", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    QByteArray output;
    char buffer[4096];
    for (ssize_t n = 1; spawned == 0 && n != 0;) {
        n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return out;
    const QJsonObject root = QJsonDocument::fromJson(output).object();
    const QJsonArray streams = root.value("streams").toArray();
    if (streams.isEmpty())
        return out;
    out.codec = streams.at(0).toObject().value("codec_name").toString();
    out.frames = streams.at(0).toObject().value("nb_read_frames").toString().toInt();
    out.duration = root.value("format").toObject().value("duration").toString().toDouble();
    return out;
}

}  // namespace liveflow
