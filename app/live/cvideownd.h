#pragma once

#include <QFrame>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>

#include "livetypes.h"

class CColorControlWidget;
class CPtzCtrlPanel;
class CVideoWidget;
class CVideoWindow;
class QStackedWidget;
class QVBoxLayout;

// The controller of a grid of up to 64 video panes. It owns every pane it makes and
// never destroys one while it lives, so a pane keeps its window handle (the key of a
// play window in the client library) for the grid's whole life; lowering the count
// only hides panes. It keeps the active pane and relays what happens in a pane as
// signals that carry the pane's handle.
class CVideoWnd : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kMaxPanes = 64;
    // The logged-in user's choice of main stream for large panes and sub for small ones.
    static bool autoStreamOn();

    explicit CVideoWnd(QWidget* parent = nullptr);
    ~CVideoWnd() override;

    // paneType: 0 and 4 live, 2 playback, 5 tour panes.
    void init(int paneType, int maxPanes, int paneOption);
    void setWndKeepAspect(bool on);
    void setPaneEventFilter(QObject* object);

    int wndCountOfPage(int page) const;
    int wndCount() const;
    CVideoWindow* page(int index) const;
    int currentPage() const { return m_currentPage; }

    void* activeWnd() const { return m_activeWnd; }
    void* wndHandle(int index) const;
    void* wndHandleByIndex(int index) const { return wndHandle(index); }
    int wndIndex(void* hWnd) const;
    int activeIndex() const;
    CVideoWidget* videoWidget(void* hWnd) const;
    QMap<void*, CVideoWidget*> wndMap() const { return m_byHandle; }
    void updateWnd(void* hWnd);
    void resetWnd(void* hWnd);
    void setWndPlaying(void* hWnd, int status);
    bool isActiveWndPlaying() const;
    void setWndBinding(void* hWnd, long binding);
    long wndBinding(void* hWnd) const;
    void setWndAudio(void* hWnd, bool on);
    bool isWndAudio(void* hWnd) const;
    void setWndInfoText(void* hWnd, const QString& text);
    void setWndText(void* hWnd, const QString& text);
    void setWndMouseMode(void* hWnd, int mode);
    void setWndBtnState(void* hWnd, Btn_Type_EX button, int state);
    void setColorValues(int brightness, int contrast, int saturation, int hue);
    // Names in both panels' titles the camera they steer (the active pane's); empty: none.
    void setPanelCamera(const QString& camera);
    // After the grid moved to another window (full screen and back): its panels go with it.
    void panelsFollowWindow();
    bool isChannelPlaying(long deviceId, int channel) const;

    CColorControlWidget* colorPanel() const { return m_colorPanel; }
    CPtzCtrlPanel* ptzPanel() const { return m_ptzPanel; }

signals:
    void sig_wndNumberChanged(int count);
    void sig_activeWnd(void* hWnd);
    void sig_OnRightMouseClick(void* hWnd);
    void wndBtnClicked(void* hWnd, Btn_Type_EX button);
    void sig_OnDbWndClick(void* hWnd);
    void sig_SliderMoved(void* hWnd, int value);
    void sig_SendPtzCommand(void* hWnd, int command, int type);
    void sig_RectanglePoint(void* hWnd, QPoint a, QPoint b);
    void sig_SelectRegion(void* hWnd, QPoint a, QPoint b, int width, int height);
    void floatingChanged(void* hWnd, bool floating);
    void colorChanged(int brightness, int contrast, int saturation, int hue);
    void defaultColor();
    void colorDefault(int brightness, int contrast, int saturation, int hue);
    void ptzContral(int code, int value);
    void cruiseControl(int code, int cruise, int preset, int stay);
    void wndClosed(void* hWnd);
    void soundWndChanged(void* oldWnd, void* newWnd);
    void sig_onPtzClicked();
    void showPtzWidget(bool show);
    void sig_ChangeFishMode(void* hWnd, int mode);
    void sig_DoubleClickChangedStreamType(void* hWnd, int mode);
    void sig_onSetRender(int window, bool on);
    void activeWnd(int paneNumber);

public slots:
    void SetShowWndNum(int n);
    void slot_setActiveWnd(void* hWnd);
    void SetActiveWnd(void* hWnd, bool bSend = false);
    void SetActiveWnd(int index);
    void ActiveNext(bool);
    void ActiveNext();
    void slot_OnWndBtnClicked(void* hWnd, Btn_Type_EX button);
    void slot_OnWndBtnClicked(Btn_Type_EX button);
    void slot_OnRightMouseClick(void* hWnd);
    void slot_dbWndClick(void* hWnd);
    void slot_SliderMoved(int value);
    void slot_OnChangeProtortion(void* hWnd, int mode);
    void slot_OnChangeFishMode(void* hWnd, int mode);
    void slot_ColorBtnClicked();
    void slot_PtzBtnClicked();
    void onRealResolutionChanged(int index, int width, int height);
    void onRClickedTab(int) {}
    void onCloseTab() {}

protected:
    // Keys stop here: a full-screen grid must not hand them to the page behind it.
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    CVideoWidget* createPane();
    CVideoWidget* paneAt(int index) const;

    int m_createdCount = 0;
    void* m_activeWnd = nullptr;
    int m_shownCount = 0;
    int m_paneType = 0;
    int m_pagesCreated = 0;
    int m_pageCount = 0;
    int m_currentPage = 0;
    int m_usedCount = 0;
    int m_maxPanes = 0;
    int m_paneOption = 0;
    bool m_keepAspect = false;
    QList<CVideoWindow*> m_pages;
    QMap<void*, CVideoWidget*> m_byHandle;
    QList<CVideoWidget*> m_used;
    QList<CVideoWidget*> m_spare;
    QObject* m_eventFilter = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QStackedWidget* m_stack = nullptr;
    CColorControlWidget* m_colorPanel = nullptr;
    CPtzCtrlPanel* m_ptzPanel = nullptr;
};
