#pragma once

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>

#include "cframelessdialog.h"
#include "csavequeue.h"
#include "devicemove.h"

class CLoadingTableView;
class CRemoteNetSetDlg;
class QComboBox;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QToolButton;

// The recorder's remote-channel abilities (DIGITAL_CHANNAEL_REMOTE_CHANNEL_INFO, type 62).
namespace remoteability {
inline constexpr int32_t kSize = 216;
inline constexpr int32_t kBuildText = 0;
inline constexpr int32_t kBuildTextWidth = 64;
inline constexpr int32_t kHasOnvif = 64;
inline constexpr int32_t kHasMac = 65;
inline constexpr int32_t kHasNat = 66;
inline constexpr int32_t kSearchByProtocol = 67;
inline constexpr int32_t kCanModifyIP = 68;
inline constexpr int32_t kHideStream = 69;
inline constexpr int32_t kLocalIP = 136;
inline constexpr int32_t kLocalMask = 140;
inline constexpr int32_t kLocalGateway = 144;
}  // namespace remoteability

// The answers of the recorder's LAN searches (type 63).
namespace lansearch {
inline constexpr int32_t kLocalSize = 72000;  // 500 network blocks, no count
inline constexpr int kLocalBlocks = 500;
inline constexpr int32_t kListSize = 102404;  // SDK_NetDevList
inline constexpr int32_t kCount = 0;
inline constexpr int32_t kEntries = 4;
inline constexpr int32_t kEntrySize = 400;
inline constexpr int kMaxEntries = 256;
// Within an entry.
inline constexpr int32_t kName = 0;
inline constexpr int32_t kAddress = 64;
inline constexpr int32_t kTcpPort = 240;
inline constexpr int32_t kKind = 256;
inline constexpr int32_t kMacText = 269;
inline constexpr int32_t kMacTextWidth = 131;
inline constexpr int32_t kLocalSearch = -1;
}  // namespace lansearch

// Edits one remote-device entry of a recorder's digital channel: its name, kind,
// protocol, remote channel, stream, address, port and login; finds devices on the
// recorder's LAN and can move a found one to another address.
class CRemoteChannelDlg : public CFramelessDialog
{
    Q_OBJECT
public:
    explicit CRemoteChannelDlg(QWidget* parent = nullptr);
    ~CRemoteChannelDlg() override;

    // entry: the 604 bytes to edit inside the caller's record, or null to add into
    // slot addIndex.
    void initDialog(char* entry, int addIndex, long deviceId, int channel);
    // Copies the edited entry out.
    char* getRemoteDevice(char* out) const;

    CRemoteNetSetDlg* netDialog() const { return m_netDialog; }
    QStandardItemModel* model() const { return m_model; }
    bool protocolSearch() const { return m_protocolSearch; }
    // The buffer protocol searches answer into.
    char* listBuffer() const { return m_list.get(); }

signals:
    void searchStateChanged(bool searching);

public slots:
    void onbtnOK();
    void onbtnCancel();
    void onbtnSearch();
    void onbtnSetNetConfig();
    void onProtocolChanged(int index);
    void onUpdateDeviceCofnig(long device, int channel, int type, char* record, int result);
    void onClickedRow(const QModelIndex& index);
    void onUpdateSearchDevice(long device, int channel, int type, char* record, int result, int search);
    void onUpdateModifyDeviceIP(long device, int channel, int type, int result);
    // The recorder's abilities could not be read: the entry's fields are not this entry's.
    void onReadFailed(int type, int result);

    // The words of an ability read that failed, and their Read Again, while they show.
    QLabel* unreadLabel() const { return m_unread; }

private:
    // Asks the recorder for its abilities; OK waits for them.
    void readAbility();
    void clearResults();
    void fitMacColumn();
    void setSearchControlsVisible(bool on);
    // A row's network block: the local block in a local search, the head of the list
    // entry in a protocol search; null when there is none.
    char* blockAt(int row);
    char* localBlockAt(int row);
    void appendRow(const QString& name, const QString& mac, uint32_t address, int32_t port);
    // The table's rows go; a row number now names another answer's device.
    void removeRows();

    // A change's end, from the save queue: the toast, and the row it was sent from while
    // the table still shows the same answer (rows).
    void changeEnded(const CSaveQueue::Save& save, const CSaveQueue::Outcome& outcome, int row, int rows);

    long m_device = 0;
    int m_channel = 0;
    int m_addIndex = -1;
    std::shared_ptr<char[]> m_entry;
    std::shared_ptr<char[]> m_ability;
    std::shared_ptr<char[]> m_list;
    std::shared_ptr<char[]> m_local;
    // The last change sent for this entry: its network block and its row of this fill
    // of the table. A change from that row again carries that block.
    QByteArray m_lastSent;
    int m_lastRow = -1;
    int m_rows = 0;  // bumped whenever the table's rows are replaced
    bool m_protocolSearch = false;
    std::map<int32_t, QByteArray> m_localResults;
    int m_selected = -1;
    bool m_abilityRead = false;  // the recorder answered this entry's ability read

    CRemoteNetSetDlg* m_netDialog = nullptr;
    QStandardItemModel* m_model = nullptr;
    QLineEdit* m_cfgName = nullptr;
    QComboBox* m_devType = nullptr;
    QLabel* m_protocolLabel = nullptr;
    QComboBox* m_protocol = nullptr;
    QLineEdit* m_remoteChannel = nullptr;
    QLabel* m_streamLabel = nullptr;
    QComboBox* m_stream = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLineEdit* m_address = nullptr;
    QToolButton* m_netConfig = nullptr;
    QLabel* m_portLabel = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_searchLabel = nullptr;
    QComboBox* m_searchProtocol = nullptr;
    QToolButton* m_search = nullptr;
    CLoadingTableView* m_table = nullptr;
    QToolButton* m_ok = nullptr;
    QLabel* m_unread = nullptr;
    QToolButton* m_readAgain = nullptr;
};
