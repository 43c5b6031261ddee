#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class CCaptureDialog;

// Asks the operator to keep or discard each snapshot they took from a pane. Pictures
// the program takes by itself (timed captures) are kept without a question. One
// question at a time: a report that comes while the dialog is open waits its turn.
// GUI thread only.
class CSnapshotConfirmation : public QObject
{
    Q_OBJECT
public:
    static CSnapshotConfirmation* instance();
    static void destroy();

    // The operator asked for a snapshot of this window.
    void expect(int window);

    CCaptureDialog* dialog() const { return m_dialog; }
    int waiting() const { return int(m_queue.size()); }

public slots:
    void onPictureCaptured(long deviceId, int channel, int window, const QString& path);

private:
    struct Report
    {
        long deviceId;
        int channel;
        int window;
        QString path;
    };

    CSnapshotConfirmation();
    ~CSnapshotConfirmation() override;
    void confirm(const Report& report);
    // Only pictures inside the capture folder are ever deleted.
    static void discard(const QString& path);

    CCaptureDialog* m_dialog = nullptr;
    QMap<int, int> m_expected;  // window -> snapshots asked for and not yet reported
    QList<Report> m_queue;
    bool m_running = false;
};
