#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Snapshots of every pane that shows live video, at a fixed interval, while it is on.
// Each device channel gets a folder of its own below the library's capture folder.
// GUI thread.
class CAutoCapture : public QObject
{
    Q_OBJECT
public:
    static CAutoCapture* instance();
    static void destroy();

    explicit CAutoCapture(QObject* parent = nullptr);
    ~CAutoCapture() override;

    // "<capture folder>/<name>_<channel + 1>/<yyyyMMddhhmmsszzz>.bmp" for now; empty
    // when the name cannot name a folder (a separator, "..", a control character).
    QString capturePath(const QString& deviceName, int channel) const;

    bool isOn() const { return m_timer.isActive(); }
    // The running timer's id, -1 when off; and the time to the next round in ms.
    int timerId() const { return m_timer.isActive() ? m_timer.timerId() : -1; }
    int remainingTime() const { return m_timer.remainingTime(); }

public slots:
    void onAutoCapture(bool on, int seconds);
    // One round: a snapshot of every playing pane.
    void captureAll();

private:
    QTimer m_timer;
};
