#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"
#include "remotedeviceentry.h"

class CRemoteChannelDlg;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class QToolButton;

// A recorder's digital channels and the remote devices they take their video from:
// per channel the enable switch, time synchronisation, one source or a tour, the
// decode priority and the list of up to 32 remote-device configurations.
class CDigitalChannelConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    static constexpr int32_t kType = ConfigType::kDigitalChannel;

    explicit CDigitalChannelConfig(QWidget* parent = nullptr);

    // Until the next load, channel changes do nothing (the container's OK and Cancel).
    void clearLoaded() { m_loaded = false; }
    bool loaded() const { return m_loaded; }
    CRemoteChannelDlg* remoteDialog() const { return m_dialog; }
    QTableView* table() const { return m_table; }
    QStandardItemModel* model() const { return m_model; }
    int selectedRow() const { return m_selectedRow; }

signals:
    void returnToMainPanel();
    void updateDigRemoteChannelConfig(long device, int channel, int type, char* record, int result);
    void updateDigRemoteChannelSearchDevice(long device, int channel, int type, char* record, int result, int search);
    void updateDigitalChannelModifyDeviceIP(long device, int channel, int type, int result);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onChangedChannel(int index);
    void onChangedMode(int index);
    void onBtnAdd();
    void onBtnDelete();
    void onSetBtnEnable(int state);
    void onDoubleClickedRow(const QModelIndex& index);
    void onClickedRow(const QModelIndex& index);
    void onTourTimeChanged(const QString& text);
    void onTourTimeEditingFinished();

private:
    configrecord::RecordView record() const;
    int channelCount() const;
    int workingChannel() const;
    void showChannel(int ch);
    void storeChannel(int ch);
    void storeRows(int mode);
    void rebuildMarks(int ch);
    void setRowCells(int row, const char* entry);
    // Checks the rows by mode; a checked source of the fixed-time kind locks the
    // time-sync list on "Zone Time".
    void markRows(int ch, int mode);

    char* m_record = nullptr;
    CRemoteChannelDlg* m_dialog = nullptr;
    QStandardItemModel* m_model = nullptr;
    QComboBox* m_channel = nullptr;
    QCheckBox* m_enable = nullptr;
    QCheckBox* m_sync = nullptr;
    QComboBox* m_time = nullptr;
    QLabel* m_decodeLabel = nullptr;
    QComboBox* m_decode = nullptr;
    QComboBox* m_mode = nullptr;
    QLabel* m_tourLabel = nullptr;
    QLineEdit* m_tourTime = nullptr;
    QLabel* m_secLabel = nullptr;
    QTableView* m_table = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_delete = nullptr;

    bool m_loaded = false;
    bool m_loading = false;
    bool m_syncLocked = false;
    bool m_hasSyncMode = false;
    bool m_timeLock = false;
    bool m_decodeShown = false;
    int m_shownChannel = 0;
    long m_device = 0;
    int m_selectedRow = -1;
    int m_pageLinkMode = 0;
    bool m_marks[remotedevice::kMaxChannels][64] = {};
};
