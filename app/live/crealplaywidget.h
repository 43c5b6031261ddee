#pragma once

#include <QString>

#include "cdropwidget.h"
#include "ilivepage.h"

class CDeviceTreeWidget;
class CDisplayWidget;
class CSystemState;
class CVToolBtnPanel;
class QToolButton;

// The live-view page: a grid of panes for the 64 windows first ... first + 63, its tool
// bar and the device tree. Tree and pane operations become facade calls addressed by
// global window number; the library's answers reach the panes through the display area.
class CRealPlayWidget : public CDropWidget, public ILiveViewPage
{
    Q_OBJECT
public:
    CRealPlayWidget(QWidget* parent, int firstWindow);
    ~CRealPlayWidget() override;

    CDisplayWidget* displayArea() const { return m_display; }
    CVToolBtnPanel* toolBar() const { return m_toolBar; }
    CDeviceTreeWidget* deviceTree() const { return m_tree; }
    QToolButton* toggleButton() const { return m_toggle; }
    int activeWindow() const { return m_activeWindow; }
    int firstWindow() const { return m_firstWindow; }
    int ptzSpeed() const { return m_ptzSpeed; }
    // Main (0) or sub (1) stream for a play request from the tree.
    int selectStreamType(int stream, int source) const;

    int getWindowMode() const override;
    void setWindowMode(int count) override;

signals:
    void emitChangeWindowMode(int count);
    void emitMaximizeWindow(bool on);
    void emitUpdateTourStatus(bool touring);
    void emitSelectDeviceChannel(long deviceId, int channel);
    void emitGotoFunctionWidget(int functionId);

public slots:
    void onToggleDeviceTree();
    void onTriggerFunction(int action) override;
    void onRealPlay(long deviceId, int channel, int stream, int source);
    void onStopRealPlay(long deviceId, int channel);
    void onStopVideo(int window);
    void onPlayDevice(long deviceId, int stream);
    void onStopDevice(long deviceId);
    void onActiveWnd(int index);
    void onPTZControl(int code, int value);
    void onCruiseControl(int code, int cruise, int preset, int stay);
    void onViewSaved(const QString& name);
    void onPlayView(int viewId);
    void onRebootDevice(long deviceId);
    void onSynDeviceTime(long deviceId);
    void onSyncDeviceTimeByGroup(long groupId);
    void onTalk(long deviceId);
    void onRemoveGroup(long groupId);
    void onUpdateRecordStatus(long deviceId, int channel, int window, bool recording);
    void onChangeFishMode(int window, int mode);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    int windowInBlock(int window) const;
    void detachTour();

    int m_activeWindow = 0;
    int m_firstWindow = 0;
    int m_ptzSpeed = 5;
    CDeviceTreeWidget* m_tree = nullptr;
    CDisplayWidget* m_display = nullptr;
    CVToolBtnPanel* m_toolBar = nullptr;
    CSystemState* m_state = nullptr;
    QToolButton* m_toggle = nullptr;
};
