#pragma once

#include <QLabel>
#include <QListWidget>
#include <QWidget>

// The first window of the program: starts the client library through the facade and
// shows its state and the events the facade reports, until the main window takes its
// place. Stopping the window stops the library.
class CLibraryStateWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CLibraryStateWindow(QWidget* parent = nullptr);
    ~CLibraryStateWindow() override;

    bool IsLibraryStarted() const { return m_started; }
    int EventCount() const { return m_events->count(); }

    // Saves a picture of every visible top-level window into `folder`.
    static void SaveScreenshots(const QString& folder);

private:
    void AddEvent(const QString& text);

    QLabel* m_state = nullptr;
    QListWidget* m_events = nullptr;
    bool m_started = false;
};
