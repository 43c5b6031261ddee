#pragma once

#include <QWidget>

// What the playback page asks of the record panel of the chosen mode. StopPlayback,
// onPreFrame and onNextFrame take a window number, the others a pane index.
class CPlaybackRecordBase : public QWidget
{
    Q_OBJECT
public:
    CPlaybackRecordBase(int firstWnd, QWidget* parent);

    int firstWindow() const { return m_firstWnd; }

public slots:
    virtual void onPlayOrPause(int pane) {}
    virtual void StopPlayback(int window) {}
    virtual void onPreFrame(int window) {}
    virtual void onNextFrame(int window) {}
    virtual void onPlayRecord(int pane) {}
    virtual void onPlaybackFasted(int pane) {}
    virtual void onPlaybackSlowed(int pane) {}

private:
    const int m_firstWnd;
};
