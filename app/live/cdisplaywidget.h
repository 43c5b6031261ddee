#pragma once

#include <QHash>
#include <QPoint>
#include <QWidget>

#include <array>

#include "livetypes.h"

class CVideoWnd;
class QAction;
class QHBoxLayout;

// The video area of the live-view and playback pages: one pane grid whose pane k is
// the client library's play window first + k. It shows what the library reports for
// those windows and turns the operator's actions in the grid into library calls or
// signals to the page.
class CDisplayWidget : public QWidget
{
    Q_OBJECT
public:
    // paneType 0 live, 2 playback; first: window number of pane 0.
    CDisplayWidget(QWidget* parent, int paneType, int first, int wndCount);

    CVideoWnd* grid() const { return m_grid; }
    int firstWindow() const { return m_first; }
    int createdWindows() const { return m_createdWindows; }

    long wndBinding(int index) const;
    void setWndRecordState(int index, bool on);
    void activeNextWnd(bool);
    bool isActiveWndPlaying() const;
    bool isChannelPlaying(long deviceId, int channel) const;
    bool isFullScreenShown() const { return m_fullScreen; }

    // Builds the context menu of a pane without opening it (the right click opens it).
    QMenu* makeMenu(void* hWnd);

    // A switch of the stream a window plays (main and sub) closes its video and opens
    // the same channel again: the operator's colour adjustment of the pane stays. Called
    // before the page's stop, and after its start with whether the start was posted.
    void beginStreamSwitch(int window, long binding);
    void endStreamSwitch(int window, bool started);

signals:
    void changeWindowMode(int count);
    void maximizeWindow(bool on);
    void activeWnd(int index);
    void capture(int window);
    void startRecord(int window);
    void stopRecord(int window);
    void openSound(int window);
    void closeSound(int window);
    void stopVideo(int window);
    void ptzControl(int code, int value);
    void cruiseControl(int code, int cruise, int preset, int stay);
    void changeRealResolution(int index, int width, int height);
    void gotoFunctionWidget(int functionId);
    void showPtzWidget(bool show);
    void setWndModeNum();
    void changeFishMode(int window, int mode);
    void changeStream(long deviceId, int channel, int stream, int flag);

public slots:
    void onShowFullScreen(bool on);
    void OnChangeFishMode(void* hWnd, int mode);
    void onSetRender(int window, bool on);
    void setWindowMode(int n);
    int getWindowMode() const;
    void onOpenVideo(int window, long binding);
    void onCloseVideo(int window);
    void onVideoOpration(void* hWnd, Btn_Type_EX button);
    void onColorChanged(int brightness, int contrast, int saturation, int hue);
    void onActiveWnd(int index);
    void onSoundWndChanged(void* oldWnd, void* newWnd);
    void onMouseRightClicked(void* hWnd);
    void onMenuTriggered(QAction* action);
    void slot_RectanglePoint(void* hWnd, QPoint a, QPoint b);
    void slot_SelectRegion(void* hWnd, QPoint a, QPoint b, int width, int height);
    void slot_PtzClicked();
    void onDoubleClickChangedStreamType(void* hWnd, int mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createPlayWindow(int index);
    void restorePane(int window);
    // The panels' titles: the camera of the active pane, which they steer.
    void nameSteeredCamera();
    static QString recordRefusal(int32_t result);
    // A switch's own close: the library shows again in the window the channel a stream
    // switch kept the colour of, and not every close of its switches has been told.
    bool reopenedBySwitch(int window);

    // A window's adjustment kept across its stream switches, until the channel shows again.
    struct KeptColour
    {
        long binding = 0;
        std::array<int32_t, 4> values{};
        int closes = 1;  // each switch closes its old stream once
        int opens = 1;   // and opens the new one once
    };

    CVideoWnd* m_grid = nullptr;
    int m_createdWindows = 0;
    int m_first = 0;
    int m_paneType = 0;
    QHBoxLayout* m_layout = nullptr;
    bool m_fullScreen = false;
    QHash<int, KeptColour> m_switches;  // by window
};
