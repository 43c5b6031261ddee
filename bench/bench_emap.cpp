// The electronic map under load, as the GUI thread's busy share (thread CPU time per
// wall second): a map of 500 markers opened, then zoomed and panned for a while, and
// 100 markers blinking at once, each beside an empty map driven the same way in the
// same run. Offscreen; prints one line per case and the ratio to its reference.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <ctime>

#include "cemapview.h"
#include "cmapscene.h"
#include "fancymessagebox.h"

namespace {

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The busy share of the GUI thread while the event loop runs for `ms`, `step` called
// every 20 ms (zoom and pan), or nothing when it is empty.
double BusyShare(int ms, const std::function<void(int)>& step)
{
    QTimer driver;
    int n = 0;
    if (step) {
        QObject::connect(&driver, &QTimer::timeout, [&] { step(n++); });
        driver.start(20);
    }
    const double cpu0 = ThreadSeconds();
    QElapsedTimer wall;
    wall.start();
    // The loop sleeps while there is nothing to do, as the program's does.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (ThreadSeconds() - cpu0) / (wall.elapsed() / 1000.0);
}

QByteArray MapXml(const QString& picture, int markers)
{
    QByteArray xml = "<MapInfo><Maps><Map id=\"1\" pos=\"0:0\" name=\"Site\" image=\"" + picture.toLocal8Bit() + "\">";
    for (int i = 0; i < markers; ++i)
        xml += "<Camera id=\"" + QByteArray::number(1000 + i / 16) + "_" + QByteArray::number(i % 16)
               + "\" type=\"1\" direction=\"0\" pos=\"" + QByteArray::number(40 + (i % 25) * 76) + ":"
               + QByteArray::number(40 + (i / 25) * 70) + "\"/>";
    return xml + "</Map></Maps><NextMap id=\"2\"/></MapInfo>";
}

struct Run
{
    double openMs = 0;
    double zoomPan = 0;
    double blinking = 0;
};

Run Measure(const QString& picture, int markers, int blinking, int ms)
{
    tinyxml2::XMLDocument doc;
    doc.Parse(MapXml(picture, markers).constData());
    CEMapView view(false);
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();
    Run r;
    QElapsedTimer t;
    t.start();
    view.loadMaps(doc.FirstChildElement("MapInfo")->FirstChildElement("Maps"));
    view.switchMapScene(QStringLiteral("1"), QPointF());
    view.viewport()->repaint();
    r.openMs = t.nsecsElapsed() / 1e6;
    r.zoomPan = BusyShare(ms, [&view](int n) {
        switch (n % 8) {
        case 0: case 1: view.panel().slider->setValue(view.zoomValue() - 1); break;
        case 2: case 3: view.panel().slider->setValue(view.zoomValue() + 1); break;
        case 4: view.on_moveCenterLeft(); break;
        case 5: view.on_moveCenterUp(); break;
        case 6: view.on_moveCenterRight(); break;
        default: view.on_moveCenterDown(); break;
        }
    });
    view.centreOn(1000, 700);
    CMapScene* scene = view.scene(QStringLiteral("1"));
    int started = 0;
    for (QGraphicsWidget* w : scene->itemMap())
        if (started++ < blinking)
            static_cast<CMapLabelItem*>(w)->start();
    r.blinking = BusyShare(ms, {});
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FancyMessageBox::instance();
    const int ms = argc > 1 ? atoi(argv[1]) : 3000;
    QTemporaryDir dir;
    QImage site(2000, 1500, QImage::Format_RGB32);
    site.fill(QColor(230, 228, 220));
    const QString picture = dir.filePath(QStringLiteral("site.png"));
    site.save(picture);

    const Run empty = Measure(picture, 0, 0, ms);
    const Run full = Measure(picture, 500, 100, ms);
    std::printf("open: empty map %.1f ms, 500 markers %.1f ms\n", empty.openMs, full.openMs);
    std::printf("zoom and pan, busy share: empty map %.3f, 500 markers %.3f, ratio %.2f\n", empty.zoomPan,
                full.zoomPan, empty.zoomPan > 0 ? full.zoomPan / empty.zoomPan : 0.0);
    std::printf("idle vs 100 blinking, busy share: empty map %.3f, 100 blinking of 500 %.3f, difference %.3f\n",
                empty.blinking, full.blinking, full.blinking - empty.blinking);
    return 0;
}
