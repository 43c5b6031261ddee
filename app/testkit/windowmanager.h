#pragma once

// What a window manager on the X server makes of the program's windows, read with
// xprop: whether one runs, and the stacking order it keeps.
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>

inline QString RootProperty(const QString& name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), name});
    return xprop.waitForFinished(30000) ? QString::fromLatin1(xprop.readAllStandardOutput()) : QString();
}

// An X server with a window manager on it: the ctest entries ending in _wm.
inline bool UnderWindowManager()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
           && RootProperty(QStringLiteral("_NET_SUPPORTING_WM_CHECK")).contains(QLatin1String("window id"));
}

// The managed windows from the bottom of the stack to the top.
inline QList<WId> Stacking()
{
    const QString out = RootProperty(QStringLiteral("_NET_CLIENT_LIST_STACKING"));
    QList<WId> ids;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = id.globalMatch(out.section(QLatin1Char('#'), 1)); it.hasNext();)
        ids << it.next().captured().toULongLong(nullptr, 16);
    return ids;
}

// Whether the manager keeps `upper` above `lower`; false while it does not list both.
inline bool StackedAbove(const QWidget* upper, const QWidget* lower)
{
    const QList<WId> stack = Stacking();
    const qsizetype u = stack.indexOf(upper->winId());
    const qsizetype l = stack.indexOf(lower->winId());
    return u >= 0 && l >= 0 && u > l;
}

// Maximises a window and waits until the manager has given it the screen's available area.
inline bool MaximiseAndWait(QWidget* window, int ms = 30000)
{
    window->showMaximized();
    window->raise();
    window->activateWindow();
    // The frame's margins are the manager's to tell and may lag behind the maximised
    // state (a border left outside the screen): the frame covers the area either way.
    const auto filled = [window] {
        return window->isMaximized() && window->frameGeometry().contains(window->screen()->availableGeometry());
    };
    if (QTest::qWaitFor(filled, ms))
        return true;
    const QRect frame = window->frameGeometry();
    const QRect area = window->screen()->availableGeometry();
    qWarning("not maximised: %s, frame %d,%d %dx%d, available area %d,%d %dx%d", window->isMaximized() ? "maximised" : "not maximised",
             frame.x(), frame.y(), frame.width(), frame.height(), area.x(), area.y(), area.width(), area.height());
    return false;
}

// Whether the screen shows the window's own picture at these points of it: nothing
// covers it there and the server has drawn its last paint.
inline bool ShownOnScreen(QWidget* w, const QList<QPoint>& points)
{
    const QImage own = w->grab().toImage();
    const QImage root = w->screen()->grabWindow(0).toImage();
    for (const QPoint& at : points) {
        const QPoint on = w->mapToGlobal(at) - w->screen()->geometry().topLeft();
        const QColor a = own.pixelColor(at);
        const QColor b = root.pixelColor(on);
        if (qAbs(a.red() - b.red()) > 3 || qAbs(a.green() - b.green()) > 3 || qAbs(a.blue() - b.blue()) > 3)
            return false;
    }
    return true;
}

namespace windowmanager {

inline bool Xdotool(const QStringList& args)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    return xdotool.waitForFinished(30000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

}  // namespace windowmanager

// The X server's pointer moved to a point of the widget, then the buttons' actions.
inline bool PointerAt(QWidget* w, QPoint local, const QStringList& actions)
{
    const QPoint at = w->mapToGlobal(local);
    return windowmanager::Xdotool(QStringList{QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                              QString::number(at.x()), QString::number(at.y())}
                                  + actions);
}

// A click of the X server's own pointer, as an operator's hand gives it: the window
// manager sees it too (it raises and focuses the window, and takes the click's time
// as the window's last use). False where xdotool is missing or fails.
inline bool PointerClick(QWidget* w, QPoint local)
{
    return PointerAt(w, local, {QStringLiteral("click"), QStringLiteral("1")});
}

// The left button pressed there and held, for a press-and-hold control; PointerRelease
// lets it go where the pointer is.
inline bool PointerPress(QWidget* w, QPoint local)
{
    return PointerAt(w, local, {QStringLiteral("mousedown"), QStringLiteral("1")});
}

inline bool PointerRelease()
{
    return windowmanager::Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// A key pressed and let go on the X server's keyboard, e.g. "Escape": it reaches the
// window the manager gave the keyboard, as an operator's key does.
inline bool ServerKey(const QString& key)
{
    return windowmanager::Xdotool({QStringLiteral("key"), key});
}

// One property of a window as xprop reads it from the server, e.g. _NET_WM_NAME.
inline QString WindowProperty(const QWidget* w, const QString& name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()), name});
    return xprop.waitForFinished(30000) ? QString::fromUtf8(xprop.readAllStandardOutput()) : QString();
}

// Whether the server shows the window: it and each of its ancestors are mapped.
inline bool Viewable(const QWidget* w)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())});
    return xwininfo.waitForFinished(30000)
           && QString::fromLatin1(xwininfo.readAllStandardOutput()).contains(QLatin1String("Map State: IsViewable"));
}
