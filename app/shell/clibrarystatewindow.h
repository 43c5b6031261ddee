#pragma once

#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <cstdint>

// The first window of the program: starts the client library and shows its state and
// the events it reports, until the main window takes its place.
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

private slots:
    void onLibraryEvent(int type, int code, qint64 v1, qint64 v2, qint64 v3);

private:
    static int OnLibraryCallback(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3,
                                 intptr_t v4, intptr_t v5, intptr_t v6, void* user);

    QLabel* m_state = nullptr;
    QListWidget* m_events = nullptr;
    bool m_started = false;
};
