#pragma once

#include <QDialog>

#include "kalvometatypes.h"
#include "livetypes.h"

class CDeviceTreeWidget;
class CVToolBtnPanel;
class CVideoWnd;
class QLineEdit;
class QToolButton;

// The editor of one tour project: name, stay time, window layout and the channel
// bound to each window, taken from the device panel or from a saved view.
class CTourProjectConfig : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMinStay = 15;
    static constexpr int kMaxStay = 120;

    explicit CTourProjectConfig(QWidget* parent = nullptr);

    // A stored tour (index 0 or more), or a new one (negative).
    void load(int index);
    bool bindWindow(int window, long device, int channel, int stream);

    int tourIndex() const { return m_tourIndex; }
    const TourProjectInfo& record() const { return m_record; }
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLineEdit* stayEdit() const { return m_stayEdit; }
    CVideoWnd* videoGrid() const { return m_videoGrid; }
    CDeviceTreeWidget* devicePanel() const { return m_devices; }
    CVToolBtnPanel* layoutButtons() const { return m_layouts; }
    QToolButton* saveButton() const { return m_save; }
    QToolButton* continueButton() const { return m_continue; }
    QToolButton* cancelButton() const { return m_cancel; }

signals:
    void projectEdited(TourProjectInfo project);

public slots:
    void onSave();
    void onContinue();
    void onBindChannel(long device, int channel, int stream, int source);
    void onBindView(int viewId);
    void onVideoOpration(void* pane, Btn_Type_EX button);

private:
    // Steps shared by both saves: check, take the form into the record, store it.
    // The library's result, or 0 when the form was refused.
    int store(bool* refused);
    // store() and, when the library took the tour, its report; false otherwise.
    bool saved();
    void unbind(int window);
    QString bindingText(const Kalvo_DeviceInfo& device, int channel, int stream) const;

    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_stayEdit = nullptr;
    CVideoWnd* m_videoGrid = nullptr;
    CDeviceTreeWidget* m_devices = nullptr;
    CVToolBtnPanel* m_layouts = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_continue = nullptr;
    QToolButton* m_cancel = nullptr;
    int m_tourIndex = -1;
    TourProjectInfo m_record{};
};
