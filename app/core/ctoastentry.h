#pragma once

#include <QString>
#include <QStringList>

// The toast's side of the one entry: shows a text on the GUI thread.
class IToastSink
{
public:
    virtual ~IToastSink() = default;
    virtual void showMessage(const QString& text) = 0;
};

// The one road to the toast. Texts may be posted from any thread; they reach the
// registered sink on the GUI thread, in the order posted. Until a sink registers
// (and after it leaves) the texts are kept, the newest kMaxKept of them.
class CToastEntry
{
public:
    static constexpr int kMaxKept = 100;

    CToastEntry() = delete;

    // Any thread: hands the text to the GUI thread.
    static void postMessage(const QString& text);
    // GUI thread: shows the text now.
    static void showMessage(const QString& text);

    // GUI thread. The sink stays registered until it is replaced or cleared (null);
    // a sink clears itself before it goes.
    static void setSink(IToastSink* sink);
    static IToastSink* sink();

    // The texts kept while no sink was registered, oldest first.
    static QStringList keptMessages();
    static void clearKept();
};
