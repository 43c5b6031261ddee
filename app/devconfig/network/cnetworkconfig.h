#pragma once

#include <QWidget>

class CConfigPageBase;
class CNetDASConfig;
class CNetDDNSConfig;
class CNetEmailConfig;
class CNetFTPConfig;
class CNetOrdelCloudConfig;
class CNetPPOEConfig;
class CNetRTSPConfig;
class CNetTCPIPConfig;
class QTabWidget;
class QToolButton;

// The network settings of the bound device, one tab per service it offers. The pages
// are made on the first show that offers them and kept; Apply and OK save the current
// tab's page.
class CNetworkConfig : public QWidget
{
    Q_OBJECT
public:
    explicit CNetworkConfig(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

signals:
    void returnToMainPanel();
    void emitSearchWifiDevices(char* buffer);
    void emitclearPhoneInfoNum(int type, char* buffer, int size);
    void getSeviceWifiDevices(char* buffer);
    void updateNetPMSClearPhoneInfoNum(int result);
    void updateNetEmailTestResult(long lDeviceID, int nChannel, int nResult);

public slots:
    void onApply();
    void onOk();
    void onCancel();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Makes a page once; a save it sends is noted for OK.
    template <typename Page>
    Page* ensure(Page*& page);
    CConfigPageBase* currentPage() const;
    void rebuildTabs();

    QTabWidget* m_tabs = nullptr;
    CNetTCPIPConfig* m_tcpip = nullptr;
    CNetDASConfig* m_das = nullptr;
    CNetOrdelCloudConfig* m_cloud = nullptr;
    CNetEmailConfig* m_email = nullptr;
    CNetFTPConfig* m_ftp = nullptr;
    CNetDDNSConfig* m_ddns = nullptr;
    CNetPPOEConfig* m_pppoe = nullptr;
    CNetRTSPConfig* m_rtsp = nullptr;
    bool m_sent = false;
    bool m_builtForShow = false;
};
