#pragma once

#include <QWidget>

class CChannelModeConfig;
class CDigitalChannelConfig;
class CDigitalChannelStatusConfig;
class QTabWidget;

// A device's channel settings: its digital channels and their status when it has
// any, and its channel modes, as tabs over Apply, OK and Cancel.
class CChannelManagerConfig : public QWidget
{
    Q_OBJECT
public:
    explicit CChannelManagerConfig(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    CDigitalChannelConfig* digitalPage() const { return m_digital; }
    CDigitalChannelStatusConfig* statusPage() const { return m_status; }
    CChannelModeConfig* modePage() const { return m_mode; }

    void setVisible(bool visible) override;

signals:
    void returnToMainPanel();
    void updateDigRemoteChannelConfig(long device, int channel, int type, char* record, int result);
    void updateDigRemoteChannelSearchDevice(long device, int channel, int type, char* record, int result, int search);
    void updateDigitalChannelModifyDeviceIP(long device, int channel, int type, int result);

public slots:
    void onApply();
    void onOk();
    void onCancel();

private:
    // The tabs the bound device gets, the first one current.
    void rebuildTabs();

    QTabWidget* m_tabs = nullptr;
    CDigitalChannelConfig* m_digital = nullptr;
    CDigitalChannelStatusConfig* m_status = nullptr;
    CChannelModeConfig* m_mode = nullptr;
};
