#pragma once

#include <QWidget>

class QTabWidget;
class CConfigPageBase;
class COtherToolFunctionConfig;
class CResumeDefaultConfig;
class CUserManagerConfig;

// The "Tool Manager" of the configuration host: restore defaults, the device's users
// and maintenance in tabs under one row of Apply, OK and Cancel. It relays the host's
// answers that those pages do not get through the page framework.
class CToolManagerConfig : public QWidget
{
    Q_OBJECT
public:
    explicit CToolManagerConfig(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    CResumeDefaultConfig* resumeDefaultPage() const { return m_resume; }
    CUserManagerConfig* userManagerPage() const { return m_users; }
    COtherToolFunctionConfig* otherFunctionPage() const { return m_other; }

signals:
    void updateUserManagerResult(long device, int channel, int type, int result);
    void updateUserManagerInfo(long device, int channel, int type, char* buffer, int result);
    void updateDeviceExportConfig(long device, int channel, int type, char* buffer, int result);
    void updateDeviceImportConfigResult(long device, int channel, int type, int result);
    void startUpgrade(char* data, int length, int mode);
    // Answered by the host at once: the device the tools act on.
    void getCurrentDeviceID(long& device);
    void returnToMainPanel();

public slots:
    void onApply();
    void onOk();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CConfigPageBase* currentPage() const;

    QTabWidget* m_tabs = nullptr;
    CResumeDefaultConfig* m_resume = nullptr;
    CUserManagerConfig* m_users = nullptr;
    COtherToolFunctionConfig* m_other = nullptr;
};
