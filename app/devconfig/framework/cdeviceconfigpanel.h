#pragma once

#include <QSet>

#include "cconfigpagebase.h"

class CButtonPanel;

// The first page of device configuration: three groups of function buttons, offered
// by what is bound (the device or a channel), its device record and its ability
// record, which is this page's own record. Its binding writes DeviceConfigContext.
class CDeviceConfigPanel : public CConfigPageBase
{
    Q_OBJECT
public:
    enum Group { General = 3, Alarm = 4, Storage = 5 };

    explicit CDeviceConfigPanel(QWidget* parent = nullptr);

    void addButton(int group, const QString& text, const QString& tip, QIcon icon, int id, QString name);
    // The functions that have a page in the host; the others are never offered.
    void setOffered(const QSet<int>& ids) { m_offered = ids; }

    CButtonPanel* group(int group) const;
    long boundDevice() const { return m_boundDevice; }

signals:
    void functionSelected(int id);

public slots:
    void onBindDeviceChannel(long deviceId, int channel);
    void onUpdateDeviceUpgradeProgress(long deviceId, long handle, int mode, int progress, int state, int error);
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onNotifyUpdateResult(int type, int result) override;

private:
    void offer(int id, bool shown);
    void setGroupsEnabled(bool enabled);

    CButtonPanel* m_general = nullptr;
    CButtonPanel* m_alarm = nullptr;
    CButtonPanel* m_storage = nullptr;
    long m_boundDevice = 0;
    bool m_usable = false;  // the bound device is one of ours and not being upgraded
    QSet<int> m_offered;
    QHash<int, CButtonPanel*> m_groupOf;
};
