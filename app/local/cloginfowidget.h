#pragma once

#include <QMap>

#include "cdropwidget.h"

class CLogInfoClient;
class CLogInfoDevice;
class QTabWidget;

// The log page: the client's own log and the devices' logs, each on a tab. Each
// show and each change of tab hands the device tab the devices logged in now.
class CLogInfoWidget : public CDropWidget
{
    Q_OBJECT
public:
    explicit CLogInfoWidget(QWidget* parent = nullptr);
    ~CLogInfoWidget() override;

    CLogInfoClient* clientTab() const { return m_client; }
    CLogInfoDevice* deviceTab() const { return m_device; }
    QTabWidget* tabs() const { return m_tabs; }

signals:
    void updateDevicesInfo(int nType);

public slots:
    void ontabShowChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QTabWidget* m_tabs = nullptr;
    CLogInfoDevice* m_device = nullptr;
    CLogInfoClient* m_client = nullptr;
    QMap<int, QString> m_devices;
};
