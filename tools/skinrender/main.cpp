// Renders the skin's SVG drawings to the picture files the program loads, as listed
// in the picture list, and fails when a listed drawing is missing or does not render.
//
//   torvik-skinrender <list> <svg folder> <skin folder> <resource folder> <ffmpeg>
//
// A list line: target | source.svg | WxH [| spin:frames:ms | swing:frames:degrees:px:py:ms]
// A target starting with "qrc:" goes below the resource folder (compiled into the program),
// any other below the skin folder. Animated targets (.gif) are assembled with ffmpeg
// from frames that rotate the whole drawing: a full turn for spin, a pendulum for swing.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

// One line of the picture list. Target and source stay as written there; main() resolves them
// against the folders from the command line.
struct Entry
{
    QString target;
    QString source;
    QSize size;
    QString animation;  // empty for a still picture
    int line = 0;
};

// Always returns false, so a caller can report and fail in one return statement, or chain it with
// || after a step that may fail.
bool Fail(const QString& message)
{
    std::fprintf(stderr, "torvik-skinrender: %s\n", qPrintable(message));
    return false;
}

// Stops at the first malformed line, which may leave the entries read before it in the list; use
// them only when this returns true.
bool ParseList(const QString& path, QList<Entry>& entries)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Fail(QStringLiteral("cannot read %1").arg(path));
    int number = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        // Counted before blank and # lines are skipped, so messages give the line as an editor
        // shows it.
        ++number;
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split('|');
        if (fields.size() < 3 || fields.size() > 4)
            return Fail(QStringLiteral("%1:%2: expected target | source | size").arg(path).arg(number));
        Entry e;
        e.line = number;
        e.target = fields[0].trimmed();
        e.source = fields[1].trimmed();
        const QStringList wh = fields[2].trimmed().split('x');
        // Both stay false when the field does not split into exactly two parts, so "16" fails the
        // same check as "16xa". A zero or negative side is caught there by isEmpty().
        bool okW = false, okH = false;
        if (wh.size() == 2)
            e.size = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
        if (!okW || !okH || e.size.isEmpty())
            return Fail(QStringLiteral("%1:%2: bad size").arg(path).arg(number));
        if (fields.size() == 4)
            e.animation = fields[3].trimmed();
        entries << e;
    }
    return true;
}

// Draws onto a fresh transparent image, so nothing of one animation frame shows in the next. The
// pivot is in pixels of the target picture and has no effect when the angle is 0.
QImage Render(QSvgRenderer& svg, QSize size, qreal angle, QPointF pivot)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    if (angle != 0.0) {
        // The painter applies the last call to the drawing first: move the pivot to the origin,
        // turn, move it back. In another order the drawing would swing around the top left corner.
        p.translate(pivot);
        p.rotate(angle);
        p.translate(-pivot);
    }
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return image;
}

// Writes the frames as numbered pictures into a temporary folder and lets ffmpeg join them. The
// folder goes away when the function returns, so ffmpeg has to be waited for here.
bool RenderAnimation(const Entry& e, QSvgRenderer& svg, const QString& out, const QString& ffmpeg)
{
    const QStringList a = e.animation.split(':');
    // The part counts make the indexes below valid: "spin:12:80" has 3 parts, a swing has 6. In
    // both the frame count is second and the delay last.
    const bool spin = a.value(0) == QLatin1String("spin") && a.size() == 3;
    const bool swing = a.value(0) == QLatin1String("swing") && a.size() == 6;
    if (!spin && !swing)
        return Fail(QStringLiteral("line %1: unknown animation %2").arg(e.line).arg(e.animation));
    const int frames = a[1].toInt();
    const int ms = a.last().toInt();
    // toInt() gives 0 for text that is no number, so such values are refused here too.
    if (frames < 2 || ms < 20)
        return Fail(QStringLiteral("line %1: bad frame count or delay").arg(e.line));

    QTemporaryDir dir;
    if (!dir.isValid())
        return Fail(QStringLiteral("no temporary folder"));
    const QPointF centre(e.size.width() / 2.0, e.size.height() / 2.0);
    for (int i = 0; i < frames; ++i) {
        qreal angle = 0;
        QPointF pivot = centre;
        if (spin) {
            // Stops one step short of the full turn: 12 frames run from 0 to 330 degrees. A frame
            // at 360 would repeat the first and make the loop hesitate.
            angle = 360.0 * i / frames;
        } else {
            // One whole sine period, so the loop closes smoothly. With 8 frames and 10 degrees,
            // frames 0, 2, 4 and 6 stand at 0, 10, 0 and -10.
            angle = a[2].toDouble() * std::sin(2 * M_PI * i / frames);
            pivot = QPointF(a[3].toDouble(), a[4].toDouble());
        }
        // Three digits padded with zeros, f000.png onwards, to match the f%03d.png pattern given
        // to ffmpeg.
        if (!Render(svg, e.size, angle, pivot).save(dir.filePath(QStringLiteral("f%1.png").arg(i, 3, 10, QChar('0')))))
            return Fail(QStringLiteral("line %1: cannot write frame").arg(e.line));
    }
    QProcess ffmpegRun;
    ffmpegRun.setProcessChannelMode(QProcess::ForwardedChannels);
    // A delay of 80 ms becomes 1000/80 = 12.5 frames a second. The filter builds one palette from
    // the frames, with an entry kept for transparency, and then applies it; pixels below the alpha
    // threshold turn fully transparent, as GIF knows no partial alpha. Loop 0 repeats without end.
    ffmpegRun.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                             QStringLiteral("-framerate"), QStringLiteral("1000/%1").arg(ms),
                             QStringLiteral("-i"), dir.filePath(QStringLiteral("f%03d.png")),
                             QStringLiteral("-filter_complex"),
                             QStringLiteral("split[a][b];[a]palettegen=reserve_transparent=1:stats_mode=full[p];"
                                            "[b][p]paletteuse=dither=none:alpha_threshold=128"),
                             QStringLiteral("-loop"), QStringLiteral("0"), out});
    // The wait also returns false when ffmpeg could not be started. The exit code means something
    // only after a normal exit, so that is tested first.
    if (!ffmpegRun.waitForFinished(60000) || ffmpegRun.exitStatus() != QProcess::NormalExit
        || ffmpegRun.exitCode() != 0)
        return Fail(QStringLiteral("line %1: ffmpeg could not assemble %2").arg(e.line).arg(out));
    return true;
}

// Reads the written file back, so a picture that was saved but cannot be loaded still counts as a
// failure. For an animation this looks at the first frame.
bool Check(const Entry& e, const QString& out)
{
    QImageReader reader(out);
    const QImage first = reader.read();
    if (first.isNull())
        return Fail(QStringLiteral("%1 does not load: %2").arg(out, reader.errorString()));
    if (first.size() != e.size)
        return Fail(QStringLiteral("%1 is %2x%3, not %4x%5").arg(out).arg(first.width()).arg(first.height())
                        .arg(e.size.width()).arg(e.size.height()));
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Must happen before the application object is created, because that is when Qt picks its
    // platform plugin. Offscreen lets the tool run without a display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        Fail(QStringLiteral("usage: torvik-skinrender <list> <svg folder> <skin folder> <resource folder> <ffmpeg>"));
        return 2;
    }
    // A bad list ends the run before any picture is written. After that, a failing entry is
    // counted and the loop goes on, so one run reports all the broken drawings.
    QList<Entry> entries;
    if (!ParseList(args[1], entries))
        return 1;
    const QDir sources(args[2]);
    int failures = 0;
    for (const Entry& e : entries) {
        const QString source = sources.filePath(e.source);
        QString out = e.target;
        // "qrc:icons/a.png" loses its first four characters and becomes icons/a.png below the
        // resource folder.
        out = out.startsWith(QLatin1String("qrc:")) ? QDir(args[4]).filePath(out.mid(4)) : QDir(args[3]).filePath(out);
        if (!QFileInfo::exists(source)) {
            Fail(QStringLiteral("line %1: the drawing %2 for %3 is missing").arg(e.line).arg(e.source, e.target));
            ++failures;
            continue;
        }
        QSvgRenderer svg(source);
        if (!svg.isValid()) {
            Fail(QStringLiteral("line %1: %2 is not a valid drawing").arg(e.line).arg(e.source));
            ++failures;
            continue;
        }
        QDir().mkpath(QFileInfo(out).absolutePath());
        bool ok = false;
        if (e.animation.isEmpty())
            ok = Render(svg, e.size, 0, {}).save(out) || Fail(QStringLiteral("cannot write %1").arg(out));
        else
            ok = RenderAnimation(e, svg, out, args[5]);
        // Check runs only on a picture that was written, and an entry adds at most one to the
        // count.
        if (!ok || !Check(e, out))
            ++failures;
    }
    if (failures > 0) {
        Fail(QStringLiteral("%1 of %2 pictures failed").arg(failures).arg(entries.size()));
        return 1;
    }
    return 0;
}
