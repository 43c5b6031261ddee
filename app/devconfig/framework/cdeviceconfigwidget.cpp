/*
 * Builds the device configuration window, a device tree beside a stack of function pages, and
 * carries configuration records between those pages and CGlobalLogic. A page's read request gets a
 * buffer of its own, and the answer is matched to it by address, filtered by the bound device and
 * channel, and only then written into the page's record and announced by updateConfig. A page's
 * own record is saved only if it was read from the same device, channel and type the save goes to.
 * Saves pass through CSaveQueue, whose answers are sorted by type into page signals, a general
 * notice or the restart question.
 */
#include "cdeviceconfigwidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QStackedLayout>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "cconfigpagebase.h"
#include "cdeviceconfigpanel.h"
#include "cdevicetreewidget.h"
#include "cgloballogic.h"
#include "cglobaldata.h"
#include "cmessagebox.h"
#include "csavequeue.h"
#include "deviceconfigcontext.h"
#include "functionids.h"
#include "configtypes.h"
#include "kalvo_client.h"
#include "recordtext.h"
#include "tracelog.h"

namespace {

// The stack's order of the functions; the serial port page is made hidden, outside it.
constexpr int kStackOrder[] = {ConfigFunctionId::Network,     ConfigFunctionId::EncodeConfig,         ConfigFunctionId::Overlay,   ConfigFunctionId::CameraParam,
                               ConfigFunctionId::PtzConfig,         ConfigFunctionId::VersionInfo,    ConfigFunctionId::SystemConfig,       ConfigFunctionId::Abnormality,
                               ConfigFunctionId::VideoDetect, ConfigFunctionId::AlarmInput,     ConfigFunctionId::AlarmOutput,  ConfigFunctionId::DiskManager,
                               ConfigFunctionId::RecordConfig,      ConfigFunctionId::SnapConfig,           ConfigFunctionId::ToolManager,  ConfigFunctionId::ChannelManager};

// The meta-object keeps signatures in normalized form, so the text is normalized before the
// search. The search covers signals, slots and inherited methods alike, and expects the signature
// without the code digit that SIGNAL() and SLOT() put in front.
bool HasMethod(const QObject* object, const char* signature)
{
    return object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature).constData()) >= 0;
}

// Connects where both ends exist; a missing end is named in `missing`, never dropped in silence.
void Wire(QObject* from, const char* signal, QObject* to, const char* member, QStringList* missing = nullptr)
{
    // The + 1 skips the code digit for the lookup, while connect() below needs the string with it.
    // `member` may be a slot or another signal, which lets a signal of this widget be chained
    // straight to one of a page.
    if (from && to && HasMethod(from, signal + 1) && HasMethod(to, member + 1)) {
        QObject::connect(from, signal, to, member);
        return;
    }
    const QString link = QStringLiteral("%1::%2 -> %3::%4")
                             .arg(QLatin1String(from ? from->metaObject()->className() : "null"),
                                  QLatin1String(signal + 1),
                                  QLatin1String(to ? to->metaObject()->className() : "null"), QLatin1String(member + 1));
    qCWarning(lcTorvikTrace, "configuration link without an end: %s", qPrintable(link));
    if (missing)
        missing->append(link);
}

// A zeroed record of `size` bytes that begins with the first `used` of `from`.
std::shared_ptr<char[]> CopyOf(const char* from, int size, int used)
{
    // The trailing () zero-fills the buffer. With size 100 and used 60, bytes 60 to 99 stay zero
    // instead of holding whatever the heap had there.
    std::shared_ptr<char[]> copy(new char[size_t(size)]());
    // `used` may exceed `size`, so the smaller of the two bounds the copy; `from` must hold that
    // many bytes.
    std::memcpy(copy.get(), from, size_t(std::min(size, used)));
    return copy;
}

// Device ids are long in the Qt signals but 32 bits wide in CGlobalLogic, hence the cast. The
// callers that test the result take 1 or more as found.
int32_t LookUp(long device, Kalvo_DeviceInfo* info)
{
    return CGlobalLogic::instance()->getDeviceInfo(int32_t(device), info);
}

}  // namespace

// The records of one page's saves. One the library has let go of is used again: a
// record of megabytes is then neither allocated nor touched in anew for each save.
class CSaveRecords : public std::enable_shared_from_this<CSaveRecords>
{
public:
    // The pool must be owned by a shared_ptr before copyOf() is called. Otherwise weak_from_this()
    // is empty and a returned record is freed instead of kept.
    explicit CSaveRecords(int size) : m_size(size) {}
    int size() const { return m_size; }
    // A record holding the first `size` bytes of `from`.
    std::shared_ptr<char[]> copyOf(const char* from)
    {
        std::unique_ptr<char[]> record;
        {
            // The lock covers only the pop. Allocating and copying a large record happens outside
            // it, so a library thread handing a record back does not wait for them.
            std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                record = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        if (!record)
            record.reset(new char[size_t(m_size)]);
        // `from` must hold at least m_size bytes. The whole record is overwritten, which is why
        // neither a reused nor a freshly allocated one is cleared first.
        std::memcpy(record.get(), from, size_t(m_size));
        // Let go of on a library thread as well: the record comes back under the lock.
        return std::shared_ptr<char[]>(record.release(), [kept = weak_from_this()](char* p) {
            // Ownership is taken before anything is decided, so the record is freed on the paths
            // that do not keep it. Being declared first, `back` is destroyed last, and a surplus
            // record is therefore freed after the lock is released.
            std::unique_ptr<char[]> back(p);
            // A record refers to its pool only weakly and may outlive it. While the pool is in use
            // here, `records` keeps its mutex alive until the lock inside the block is gone.
            if (const std::shared_ptr<CSaveRecords> records = kept.lock()) {
                std::lock_guard lock(records->m_mutex);
                // With three records in flight and none idle, the first two to come back are kept
                // and the third is freed.
                if (records->m_free.size() < kKept)
                    records->m_free.push_back(std::move(back));
            }
        });
    }

private:
    // The limit on idle records of one pool. Records still in use are not counted, so it bounds
    // memory at rest and not the number of saves under way.
    static constexpr size_t kKept = 2;
    const int m_size;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<char[]>> m_free;
};

// A static inside the function is built on first use, so a page may register from another file's
// static initializer, whatever order those run in.
std::map<int, CDeviceConfigWidget::PageMaker>& CDeviceConfigWidget::makers()
{
    static std::map<int, PageMaker> table;
    return table;
}

// Registering an id again replaces the earlier maker. The constructor reads the table once, so a
// maker registered later has no effect on a widget that already exists.
void CDeviceConfigWidget::registerPage(int functionId, PageMaker maker)
{
    makers()[functionId] = std::move(maker);
}

// Tells only that a maker is registered. The maker may still return null, so page() can be null
// for a function this reports.
bool CDeviceConfigWidget::hasPage(int functionId)
{
    return makers().count(functionId) != 0;
}

CDeviceConfigWidget::CDeviceConfigWidget(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_tree = new CDeviceTreeWidget(this, 7);
    m_tree->setMinimumSize(200, 200);
    m_tree->setMaximumSize(200, 65535);
    m_tree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    row->addWidget(m_tree);
    m_stack = new QStackedLayout;
    row->addLayout(m_stack);

    m_panel = new CDeviceConfigPanel(this);
    // The panel goes in first, and a stacked layout makes its first widget the current one.
    m_stack->addWidget(m_panel);
    auto make = [this](int id) {
        const auto it = makers().find(id);
        if (it == makers().end())
            return;
        // A maker may decline by returning null. The id then stays out of m_pages, so page() gives
        // null and the function is not offered on the panel.
        if (QWidget* page = it->second(this)) {
            m_pages[id] = page;
            wirePage(id, page);
        }
    };
    for (int id : kStackOrder) {
        make(id);
        if (QWidget* page = this->page(id))
            m_stack->addWidget(page);
        // The serial port page is made at this place in the sequence whether or not the version
        // page exists. Outside the stack nothing else hides it, so it is hidden by hand; it still
        // gets its links from wirePage().
        if (id == ConfigFunctionId::VersionInfo) {
            make(ConfigFunctionId::SerialPort);
            if (QWidget* uart = this->page(ConfigFunctionId::SerialPort))
                uart->hide();
        }
    }

    QSet<int> offered;
    // Taken from the pages really made and not from the registered makers, so a button never leads
    // to a function whose maker returned null.
    for (const auto& entry : m_pages)
        offered.insert(entry.first);
    m_panel->setOffered(offered);
    struct Button { int group; int id; const char* text; const char* tip; const char* icon; };
    // The group numbers are the values of CDeviceConfigPanel::Group: 3 General, 4 Alarm, 5
    // Storage. QT_TR_NOOP only marks the texts for translation; tr() in the loop below translates
    // them. A null tip means the button's text serves as its tip.
    const Button buttons[] = {
        {3, ConfigFunctionId::SystemConfig, QT_TR_NOOP("System Config"), nullptr, "/buttons/SystemConfig.png"},
        {3, ConfigFunctionId::Network, QT_TR_NOOP("Network"), nullptr, "/buttons/Network.png"},
        {3, ConfigFunctionId::EncodeConfig, QT_TR_NOOP("Encode Config"), nullptr, "/buttons/EncodeConfig.png"},
        {3, ConfigFunctionId::CameraParam, QT_TR_NOOP("Camera Param"), nullptr, "/buttons/CameraParam.png"},
        {3, ConfigFunctionId::Overlay, QT_TR_NOOP("Overlay"), nullptr, "/buttons/OutputMode.png"},
        {3, ConfigFunctionId::PtzConfig, QT_TR_NOOP("PTZ Config"), nullptr, "/buttons/PTZConfig.png"},
        {3, ConfigFunctionId::ChannelManager, QT_TR_NOOP("Channel Manager"), nullptr, "/buttons/ChannelManager.png"},
        {3, ConfigFunctionId::ToolManager, QT_TR_NOOP("Tool Manager"), nullptr, "/buttons/ToolManager.png"},
        {3, ConfigFunctionId::VersionInfo, QT_TR_NOOP("Version Info"), nullptr, "/buttons/VersionInfo.png"},
        {4, ConfigFunctionId::Abnormality, QT_TR_NOOP("Abnormality"), QT_TR_NOOP("Exception Handling"),
         "/buttons/ExceptionHandling.png"},
        {4, ConfigFunctionId::VideoDetect, QT_TR_NOOP("Video Detect"), nullptr, "/buttons/VideoDetect.png"},
        {4, ConfigFunctionId::AlarmInput, QT_TR_NOOP("Alarm Input"), nullptr, "/buttons/AlarmInOut.png"},
        {4, ConfigFunctionId::AlarmOutput, QT_TR_NOOP("Alarm Output"), nullptr, "/buttons/AlarmInOut.png"},
        {5, ConfigFunctionId::DiskManager, QT_TR_NOOP("Disk Manager"), nullptr, "/buttons/DiskManager.png"},
        {5, ConfigFunctionId::RecordConfig, QT_TR_NOOP("Record Config"), nullptr, "/buttons/RecordSettings.png"},
        {5, ConfigFunctionId::SnapConfig, QT_TR_NOOP("Snap Config"), nullptr, "/buttons/Pictures.png"},
    };
    for (const Button& b : buttons)
        m_panel->addButton(b.group, tr(b.text), tr(b.tip ? b.tip : b.text),
                           QIcon(getSkinPath() + QLatin1String(b.icon)), b.id, QString());

    // The host takes a binding before the panel, so the panel's read goes to the new device.
    connect(m_tree, &CDeviceTreeWidget::channelClicked, this, &CDeviceConfigWidget::onBindDeviceChannel);
    connect(m_tree, &CDeviceTreeWidget::channelClicked, m_panel, &CDeviceConfigPanel::onBindDeviceChannel);
    // The same pair of links, in the same order, for bindings made by
    // onUpdateDeviceDisconnectStatus() instead of a click. onBindDeviceChannel() reports with
    // deviceChanged and not with bindDeviceChannel, so the signal does not feed itself.
    connect(this, &CDeviceConfigWidget::bindDeviceChannel, this, &CDeviceConfigWidget::onBindDeviceChannel);
    connect(this, &CDeviceConfigWidget::bindDeviceChannel, m_panel, &CDeviceConfigPanel::onBindDeviceChannel);
    connect(m_panel, &CDeviceConfigPanel::functionSelected, this, &CDeviceConfigWidget::onFunctionSelected);
    CGlobalLogic* logic = CGlobalLogic::instance();
    connect(logic, &CGlobalLogic::updateDeviceUpgradeProgress, m_panel,
            &CDeviceConfigPanel::onUpdateDeviceUpgradeProgress);
    connect(logic, &CGlobalLogic::deviceConfigUpdated, this, &CDeviceConfigWidget::onDeviceConfigUpdate);
    // Save answers come through the save queue, in each device's order, and the
    // restart question's answer goes back to it.
    CSaveQueue* saves = CSaveQueue::instance();
    connect(saves, &CSaveQueue::answered, this, &CDeviceConfigWidget::onDeviceConfigSaved);
    connect(saves, &CSaveQueue::restartNeeded, this, &CDeviceConfigWidget::onLateRestartNeeded);
    connect(this, &CDeviceConfigWidget::restartAnswered, saves, &CSaveQueue::onRestartAnswered);
    connect(logic, &CGlobalLogic::deviceConfigGetEncodeBitRateValue, this,
            &CDeviceConfigWidget::onDeviceConfigGetEncodeBitRateValue);
    // Linked by name at run time; without a list to append to, a missing end is only logged and
    // does not appear in m_unwired.
    Wire(logic, SIGNAL(getQualifiedRate(long,int,int,char*)), this, SLOT(onUpdateQualifiedRate(long,int,int,char*)));
    connect(logic, &CGlobalLogic::updateDeviceDisconnectStatus, this,
            &CDeviceConfigWidget::onUpdateDeviceDisconnectStatus);
    connect(logic, &CGlobalLogic::capturePictureByDeviceConfig, this,
            &CDeviceConfigWidget::onCapturePictureByDeviceConfig);
}

// Pages arrive from the makers as plain QWidget pointers, so their signals can only be named as
// strings. The compiler does not check these: a changed parameter list on either side shows up as
// a warning and an entry in m_unwired, not as a build error.
void CDeviceConfigWidget::wirePage(int id, QWidget* page)
{
    const auto wire = [this](QObject* from, const char* signal, QObject* to, const char* member) {
        Wire(from, signal, to, member, &m_unwired);
    };
    wire(page, SIGNAL(returnToMainPanel()), this, SLOT(onReturnMainPanel()));
    switch (id) {
    case ConfigFunctionId::Overlay:
        wire(page, SIGNAL(capture()), this, SLOT(onCatchPicture()));
        wire(page, SIGNAL(saveBuf(int,char*,int)), this, SLOT(onSaveDeviceConfig(int,char*,int)));
        wire(page, SIGNAL(saveConfig(int,char*,int)), this, SLOT(onSaveDeviceConfig(int,char*,int)));
        wire(this, SIGNAL(updateCapturePic(QString)), page, SLOT(onUpdateCapturePic(QString)));
        break;
    case ConfigFunctionId::DiskManager:
        wire(page, SIGNAL(getConfigByRefush(int,char*,int)), this, SLOT(onGetDeviceConfig(int,char*,int)));
        wire(this, SIGNAL(updateSaveOpertionStorageInfoResult(long,int,int,int)), page,
             SLOT(onUpdateSaveOpertionStorageInfoResult(long,int,int,int)));
        break;
    case ConfigFunctionId::Network:
        wire(this, SIGNAL(getSeviceWifiDevices(char*)), page, SIGNAL(getSeviceWifiDevices(char*)));
        wire(this, SIGNAL(updateNetPMSClearPhoneInfoNum(int)), page, SIGNAL(updateNetPMSClearPhoneInfoNum(int)));
        wire(this, SIGNAL(updateNetEmailTestResult(long,int,int)), page, SIGNAL(updateNetEmailTestResult(long,int,int)));
        wire(page, SIGNAL(emitSearchWifiDevices(char*)), this, SLOT(onSearchWifiDevices(char*)));
        wire(page, SIGNAL(emitclearPhoneInfoNum(int,char*,int)), this, SLOT(onClearPboneInfoNum(int,char*,int)));
        break;
    case ConfigFunctionId::EncodeConfig:
        wire(this, SIGNAL(updateEncodeBitRateValue(int,char*,int)), page, SIGNAL(updateEncodeBitRateValue(int,char*,int)));
        wire(this, SIGNAL(updateQualifiedRate(int,char*)), page, SIGNAL(updateQualifiedRate(int,char*)));
        wire(page, SIGNAL(getCodeStearmValue(char*,int,int,int*)), this, SLOT(ongetCodeStearmValue(char*,int,int,int*)));
        wire(page, SIGNAL(getCodeStreamValueByFrameChanged(char*,int,char*,int,int*)), this,
             SLOT(ongetCodeStearmValueByFrameChanged(char*,int,char*,int,int*)));
        // The container's pages send their saves themselves, as every page does: a relay would send each twice.
        break;
    case ConfigFunctionId::ToolManager:
        wire(this, SIGNAL(updateUserManagerResult(long,int,int,int)), page, SIGNAL(updateUserManagerResult(long,int,int,int)));
        wire(this, SIGNAL(updateUserManagerInfo(long,int,int,char*,int)), page,
             SIGNAL(updateUserManagerInfo(long,int,int,char*,int)));
        wire(this, SIGNAL(updateDeviceExportConfig(long,int,int,char*,int)), page,
             SIGNAL(updateDeviceExportConfig(long,int,int,char*,int)));
        wire(this, SIGNAL(updateDeviceImportConfigResult(long,int,int,int)), page,
             SIGNAL(updateDeviceImportConfigResult(long,int,int,int)));
        wire(page, SIGNAL(startUpgrade(char*,int,int)), this, SLOT(onStartUpgrade(char*,int,int)));
        wire(page, SIGNAL(getCurrentDeviceID(long&)), this, SLOT(onGetCurrentDeviceID(long&)));
        break;
    case ConfigFunctionId::ChannelManager:
        wire(this, SIGNAL(updateDigRemoteChannelConfig(long,int,int,char*,int)), page,
             SIGNAL(updateDigRemoteChannelConfig(long,int,int,char*,int)));
        wire(this, SIGNAL(updateDigRemoteChannelSearchDevice(long,int,int,char*,int,int)), page,
             SIGNAL(updateDigRemoteChannelSearchDevice(long,int,int,char*,int,int)));
        wire(this, SIGNAL(updateDigitalChannelModifyDeviceIP(long,int,int,int)), page,
             SIGNAL(updateDigitalChannelModifyDeviceIP(long,int,int,int)));
        break;
    case ConfigFunctionId::VideoDetect:
        wire(page, SIGNAL(catchPicture()), this, SLOT(onCatchPicture()));
        wire(this, SIGNAL(updateCapturePic(QString)), page, SIGNAL(updateCapturePic(QString)));
        break;
    default:
        break;
    }
}

// Null for a function that has no maker or whose maker returned null; the serial port page is
// found here although it is not in the stack.
QWidget* CDeviceConfigWidget::page(int functionId) const
{
    const auto it = m_pages.find(functionId);
    return it == m_pages.end() ? nullptr : it->second;
}

QWidget* CDeviceConfigWidget::currentPage() const
{
    return m_stack->currentWidget();
}

void CDeviceConfigWidget::selectDevice(long deviceId)
{
    m_tree->selectDevice(deviceId);
}

void CDeviceConfigWidget::onFunctionSelected(int id)
{
    // The serial port page exists but is not in the stack, and a stacked layout cannot make
    // current a widget it does not hold.
    if (id == ConfigFunctionId::SerialPort)
        return;
    if (QWidget* p = page(id))
        m_stack->setCurrentWidget(p);
}

void CDeviceConfigWidget::onReturnMainPanel()
{
    m_stack->setCurrentWidget(m_panel);
}

// Whenever the window is shown it starts from the panel, not from the page that was open when it
// was hidden.
void CDeviceConfigWidget::showEvent(QShowEvent* event)
{
    onReturnMainPanel();
    QWidget::showEvent(event);
}

// Hiding and showing the current page sends it a hide and a show event without leaving it. While
// this widget itself is hidden, show() only marks the page, and its show event waits until the
// widget appears.
void CDeviceConfigWidget::onUpdateCurrentConfigPage()
{
    if (QWidget* current = m_stack->currentWidget()) {
        current->hide();
        current->show();
    }
}

void CDeviceConfigWidget::onBindDeviceChannel(long deviceId, int channel)
{
    // Only a real device ends the wait for a dropped one. The (0, 0) binding made on a drop passes
    // here with id 0 and leaves m_offlineDevice set.
    if (deviceId > 0)
        m_offlineDevice = 0;
    // Binding the same pair again leaves the open page alone, but deviceChanged is still emitted
    // at the end.
    if (deviceId != m_device || channel != m_channel) {
        // The old device's type has to be looked up before m_device is overwritten. A device that
        // is not found counts as type 0.
        Kalvo_DeviceInfo old;
        const int oldType = LookUp(m_device, &old) >= 1 ? old.DeviceType : 0;
        m_device = deviceId;
        m_channel = channel;
        if (channel == -1) {
            onReturnMainPanel();
        } else {
            // The vendor is read only once the lookup has succeeded. A device of the same type
            // keeps the open page and refreshes it. One of another type does too, except that the
            // channel manager page is left for the panel: going from type 5 to type 8 with that
            // page open ends on the panel.
            Kalvo_DeviceInfo info;
            if (LookUp(deviceId, &info) < 1 || info.Vendor != 0)
                onReturnMainPanel();
            else if (info.DeviceType == oldType)
                onUpdateCurrentConfigPage();
            else if (page(ConfigFunctionId::ChannelManager) && m_stack->currentWidget() == page(ConfigFunctionId::ChannelManager))
                onReturnMainPanel();
            else
                onUpdateCurrentConfigPage();
        }
    }
    emit deviceChanged(deviceId, channel);
}

void CDeviceConfigWidget::onGetDeviceConfig(int type, char* buffer, int size)
{
    // Nothing is asked while no device is bound, which is also the state after the bound device
    // has dropped.
    if (m_device <= 0 || !buffer || size <= 0)
        return;
    // Stays -1 except for the alarm input record. There it is 0 if the device has alarm inputs of
    // its own, and 1 if it has none but the bound channel is a digital one. With no inputs, 4
    // analog and 8 digital channels, channel 5 gives 1 and channel 2 keeps -1.
    int flag = -1;
    if (type == ConfigType::kAlarmInput) {
        Kalvo_DeviceInfo info;
        LookUp(m_device, &info);
        if (info.AlarmInputChan != 0)
            flag = 0;
        else if (info.DigitalChan > 0 && m_channel >= info.AnalogChan)
            flag = 1;
    }
    // Relies on sender(), so it has to run inside the slot the page's signal called.
    std::shared_ptr<char[]> record = senderRecord(buffer);
    auto* page = qobject_cast<CConfigPageBase*>(sender());
    if (page && record == page->configRecord()) {
        // Reads of one page answer in turn, each into its record: only the latest may
        // reach the page, an earlier one would undo what a later one showed.
        const int own = std::min(size, page->configSize());
        // The buffer has the size asked for, but only as much as the page's record can hold is
        // copied now and taken back later. Asking for 200 bytes with a page record of 120 gives a
        // 200 byte buffer and `own` of 120.
        std::shared_ptr<char[]> read = CopyOf(buffer, size, own);
        // The buffer's address identifies the read: takeRead() looks up the pointer that comes
        // with the answer.
        m_reads[read.get()] = Read{page, own};
        // A deleted page's entry is harmless: its reads' answers find no page and are dropped.
        m_latestRead[page] = read.get();
        // The page asks anew: what it took before (maybe of a device whose id this one reuses) no longer counts.
        m_readFrom.erase(page);
        record = std::move(read);
    }
    // The address is noted first because std::move leaves `record` empty. On refusal it serves
    // only as a key and is not dereferenced, since the buffer may already be gone. takeRead() then
    // clears the entry, so the page is not left with a pending read.
    const char* asked = record.get();
    if (CGlobalLogic::instance()->getDeviceConfig(int32_t(m_device), m_channel, type, std::move(record), size, flag) != 1)
        takeRead(asked);  // refused: no answer will come
}

// Settles one read and tells what its answer is worth. If a page asks with buffer A and then with
// B, the answer in A finds B as the latest and is stale, while the answer in B yields the page and
// clears the latest mark. A buffer not in m_reads gives an empty result, neither stale nor tied to
// a page.
CDeviceConfigWidget::Taken CDeviceConfigWidget::takeRead(const char* buffer)
{
    const auto it = m_reads.find(buffer);
    if (it == m_reads.end())
        return {};  // not a page's read
    // Copied out before the erase, which invalidates the iterator.
    const Read read = it->second;
    m_reads.erase(it);
    CConfigPageBase* page = read.page;
    const auto latest = page ? m_latestRead.find(page) : m_latestRead.end();
    if (latest == m_latestRead.end() || latest->second != buffer)
        return {true};
    latest->second = nullptr;  // answered: any other answer of this page is stale
    return {false, page, read.size};
}

// Turns a buffer into a queued save in one of three ways. A page's own record is checked for its
// origin and copied with the page's save steps, another filled buffer is just copied, and a null
// or sizeless one is passed on as it is.
void CDeviceConfigWidget::onSaveDeviceConfig(int type, char* buffer, int size)
{
    // A save goes to the device the page shows, which a drop does not unbind from it.
    CSaveQueue::Save save;
    save.device = DeviceConfigContext::deviceId;
    save.channel = DeviceConfigContext::channel;
    save.type = type;
    save.size = size;
    save.name = CConfigPageBase::saveName(type);
    auto* page = qobject_cast<CConfigPageBase*>(sender());
    // Only a page's own record is held to its origin. A record read from channel 0 is refused once
    // the save would go to channel 1, until a read of channel 1 has been answered. Other buffers,
    // such as those of single operations, pass without this check.
    if (page && size > 0 && page->configBuffer() == buffer && !readFrom(page, save.device, save.channel, type)) {
        // A record read from another device or channel, or never read, is not this one's.
        Kalvo_DeviceInfo info;
        const QString device = LookUp(save.device, &info) >= 1 ? recordtext::Text(info.Name) : QString::number(save.device);
        std::fill(std::begin(info.Password), std::end(info.Password), '\0');
        qCWarning(lcTorvikTrace, "configuration save of type %d refused: the page's record was not read from device %ld",
                  type, save.device);
        CSaveQueue::instance()->tell(save.name.isEmpty()
                                         ? tr("Not saved: the page holds no record read from %1").arg(device)
                                         : tr("%1 not saved: the page holds no record read from %2").arg(save.name, device));
        return;
    }
    if (page && size > 0 && page->configBuffer() == buffer) {
        // The library reads a save's record when its turn comes, which may be after the
        // page has written its next save, or a read's answer, into its own: each save
        // sends the record as it stood when it was made.
        if (size == page->configSize()) {
            // Saves of the full record size share one pool per page, created at the first of them.
            // Other sizes get a one-off copy below, because the records of a pool all have the
            // same length.
            std::shared_ptr<CSaveRecords>& records = m_saveRecords[page];
            if (!records)
                records = std::make_shared<CSaveRecords>(size);
            save.record = records->copyOf(buffer);
        } else {
            // The page's size limits what is read from its record: a save of 500 bytes from a
            // record of 300 sends 200 zero bytes at the end.
            save.record = CopyOf(buffer, size, page->configSize());
        }
        // Owner, replaceability and follow-up steps are set only for a page's own record; saves of
        // other buffers keep the defaults of Save.
        save.owner = page;
        save.replaceable = page->savesReplace();
        save.take(page->takeSaveSteps());
    } else if (buffer && size > 0) {
        // Copied at once, so the caller may reuse or free its buffer as soon as the signal
        // returns.
        save.record = CopyOf(buffer, size, size);
    } else {
        // The empty deleter means the queue does not own this pointer. If it is not null, it has
        // to stay valid for as long as the save may use it.
        save.record = std::shared_ptr<char[]>(buffer, [](char*) {});
    }
    CSaveQueue::instance()->submit(std::move(save));
}

// Tells whether the page's record came from exactly this device, channel and type. The entry is
// written when an answer is taken and erased when the page asks again, so while a read is pending,
// and after one that failed, the result is false.
bool CDeviceConfigWidget::readFrom(const CConfigPageBase* page, long device, int channel, int type) const
{
    const auto it = m_readFrom.find(page);
    // A page deleted since leaves an entry that names no page, never one made at its address.
    return it != m_readFrom.end() && it->second.page == page && it->second.device == device && it->second.channel == channel
           && it->second.type == type;
}

std::shared_ptr<char[]> CDeviceConfigWidget::senderRecord(char* buffer) const
{
    // A page's record goes with its owners, so that the page may be deleted while the
    // library still writes or reads it; any other buffer stays its caller's.
    const auto* page = qobject_cast<const CConfigPageBase*>(sender());
    if (page && page->configBuffer() == buffer)
        return page->configRecord();
    // The empty deleter keeps the last owner from freeing a buffer that belongs to the caller.
    return std::shared_ptr<char[]>(buffer, [](char*) {});
}

// A plain call leaves sender() pointing at the page, so its own record gets the same origin check
// and copy as any other save.
void CDeviceConfigWidget::onClearPboneInfoNum(int type, char* buffer, int size)
{
    onSaveDeviceConfig(type, buffer, size);
}

void CDeviceConfigWidget::onDeviceConfigUpdate(long device, int channel, int type, const char* buffer, int size,
                                               int result)
{
    // Settled before any filter, so that an answer for another device or channel, or a failed one,
    // still removes its entry from m_reads.
    const Taken read = takeRead(buffer);
    if (read.stale)
        return;
    if (device != m_device)
        return;
    // The remote channel dialog asks for these on channels of its own, not the bound one.
    if (channel != m_channel && type != ConfigType::kRemoteChannelAbility && type != ConfigType::kRemoteDeviceList)
        return;
    if (result < 1) {
        // A read that failed leaves a zeroed record behind: the page must not take it.
        emit notifyUpdateConfigResult(type, result);
        return;
    }
    if (!buffer)
        return;
    // Types without a fixed size give 0 or less here and are accepted at any length.
    const int32_t known = ConfigType::recordSize(type);
    if (known > 0 && size != known) {
        // The page waits for this answer: tell it, so it is not left busy for good.
        emit notifyUpdateConfigResult(type, KALVO_ERR_PARAM);
        return;
    }
    // The page's record is touched only after all checks have passed. read.size was capped at the
    // request by both the asked size and the page's record, so the copy stays inside both buffers.
    if (read.page) {
        std::memcpy(read.page->configBuffer(), buffer, size_t(read.size));
        // From here on the page may save this record, but only to the origin noted here;
        // readFrom() compares against it.
        m_readFrom[read.page] = Origin{read.page, device, channel, type};
    }
    // The first four types go to their own signals alone. An exported configuration file is
    // announced by its own signal and then by updateConfig as well, since its case breaks instead
    // of returning.
    switch (type) {
    case ConfigType::kWifiList:
        emit getSeviceWifiDevices(const_cast<char*>(buffer));
        return;
    case ConfigType::kUserManagerRefresh:
        emit updateUserManagerInfo(device, channel, type, const_cast<char*>(buffer), result);
        return;
    case ConfigType::kRemoteChannelAbility:
        emit updateDigRemoteChannelConfig(device, channel, type, const_cast<char*>(buffer), result);
        return;
    case ConfigType::kRemoteDeviceList:
        emit updateDigRemoteChannelSearchDevice(device, channel, type, const_cast<char*>(buffer), result, size);
        return;
    case ConfigType::kConfigFile:
        emit updateDeviceExportConfig(device, channel, type, const_cast<char*>(buffer), result);
        break;
    default:
        break;
    }
    // A size of zero or less would turn into a useless or enormous allocation below.
    if (size <= 0)
        return;
    // Receivers get a writable copy, so what they change does not reach the library's buffer. It
    // is freed when this method ends, so a receiver has to copy whatever it wants to keep.
    std::unique_ptr<char[]> copy(new char[size_t(size)]);
    std::memcpy(copy.get(), buffer, size_t(size));
    emit updateConfig(type, device, channel, copy.get());
}

// Sorts one save answer by its type. The order matters: the types with a signal of their own
// mostly return early, and what reaches the end is a restart request that no earlier branch has
// claimed.
void CDeviceConfigWidget::onDeviceConfigSaved(long device, int channel, int type, int result)
{
    if (type == ConfigType::kNetValue) {
        emit updateNetPMSClearPhoneInfoNum(result);
        return;
    }
    if (type == ConfigType::kNetEmailTest) {
        emit updateNetEmailTestResult(device, channel, result);
        return;
    }
    // No return here: an answer about users or groups also goes on to the general notice or the
    // restart question. The range test relies on the types from kAddUser to kDeleteGroup being
    // numbered without foreign types between them.
    if (type >= ConfigType::kAddUser && type <= ConfigType::kDeleteGroup)
        emit updateUserManagerResult(device, channel, type, result);
    if (type == ConfigType::kRemoteAddress) {
        emit updateDigitalChannelModifyDeviceIP(device, channel, type, result);
        return;
    }
    // This error gets its own text in place of the general notice, so it returns before
    // notifySaveConfigResult.
    if (type == ConfigType::kOutputMode && result == -40) {
        // Unless the queue told this end in words of its own.
        if (!CSaveQueue::instance()->telling())
            CSaveQueue::instance()->tell(tr("channel name is too long"));
        return;
    }
    // The disk page gets the raw result, a restart request included, and no question is asked
    // here.
    if (type == ConfigType::kDisk) {
        emit updateSaveOpertionStorageInfoResult(device, channel, type, result);
        return;
    }
    if (result != KALVO_REBOOT_NEEDED) {
        emit notifySaveConfigResult(type, result);
        if (type == ConfigType::kConfigFile)
            emit updateDeviceImportConfigResult(device, channel, type, result);
        return;
    }
    // An import that needs a restart is reported to its page alone. Any other import result goes
    // out twice above, as the general notice and as the import result.
    if (type == ConfigType::kConfigFile) {
        emit updateDeviceImportConfigResult(device, channel, type, result);
        return;
    }
    askRestart(device, channel, type);
}

void CDeviceConfigWidget::onLateRestartNeeded(long device, int channel, int type)
{
    // Asked as for an answer in time; the disk operations' and the import's own steps
    // restart the device, and the records relayed to their pages alone ask nothing.
    switch (type) {
    case ConfigType::kDisk:
    case ConfigType::kConfigFile:
    case ConfigType::kNetValue:
    case ConfigType::kNetEmailTest:
    case ConfigType::kRemoteAddress:
        // The queue still gets its reply for these types, with false for no restart, though nobody
        // was asked.
        emit restartAnswered(device, channel, type, false);
        return;
    default:
        askRestart(device, channel, type);
    }
}

void CDeviceConfigWidget::askRestart(long device, int channel, int type)
{
    QString text = tr("Save Config") + CGlobalLogic::errorString(KALVO_REBOOT_NEEDED) + QLatin1Char(',')
                   + tr("Whether to restart immediately?");
    // A save of a device no longer shown: the question says which one restarts.
    if (device != DeviceConfigContext::deviceId) {
        Kalvo_DeviceInfo info;
        if (LookUp(device, &info) >= 1)
            text = recordtext::Text(info.Name) + QLatin1String(": ") + text;
        std::fill(std::begin(info.Password), std::end(info.Password), '\0');
    }
    const int answer = CMessageBox::question(QApplication::activeWindow(), tr("Prompt"), text, tr("Yes"), tr("No"),
                                             QString(), 0, -1);
    // Yes is the first button and answers 0; any other answer counts as no. The reboot is
    // requested before the queue hears of the answer.
    if (answer == 0)
        CGlobalLogic::instance()->rebootDevice(int32_t(device));
    emit restartAnswered(device, channel, type, answer == 0);
}

// If device 7 on channel 2 drops, (7, 2) is remembered and (0, 0) is bound; when 7 reports status
// 1 again, (7, 2) is bound once more. If device 9 was chosen meanwhile, onBindDeviceChannel() has
// cleared the memory and the return of 7 is ignored.
void CDeviceConfigWidget::onUpdateDeviceDisconnectStatus(long lDeviceID, int nStatus)
{
    // Going offline binds (0, 0), so the device that dropped is remembered to be bound
    // again when it returns.
    const bool current = lDeviceID > 0 && lDeviceID == m_device;
    const bool returning = m_device == 0 && lDeviceID > 0 && lDeviceID == m_offlineDevice;
    if (!current && !returning)
        return;
    Kalvo_DeviceInfo info;
    // Only a found record counts: -2 means the device left the store.
    if (LookUp(lDeviceID, &info) >= 1 && nStatus == 1) {
        // A bound device that reports status 1 keeps its channel. For this widget that is the same
        // pair again, so its page stays as it is and only deviceChanged is repeated.
        const int channel = current ? m_channel : m_offlineChannel;
        m_offlineDevice = 0;
        emit bindDeviceChannel(lDeviceID, channel);
    } else if (current) {
        // Stored before the emit, because the directly connected onBindDeviceChannel() sets
        // m_device and m_channel to 0 within it.
        m_offlineDevice = m_device;
        m_offlineChannel = m_channel;
        emit bindDeviceChannel(0, 0);
    }
}

void CDeviceConfigWidget::onDeviceConfigGetEncodeBitRateValue(long device, int channel, int a, char* buffer, int b)
{
    // The answer's stream names only a list: one for another channel would fill the shown one.
    if (device == m_device && channel == m_channel)
        emit updateEncodeBitRateValue(a, buffer, b);
}

void CDeviceConfigWidget::onUpdateQualifiedRate(long lDeviceID, int nChannelID, int nStreamType, char* pQualifiedRate)
{
    if (lDeviceID == m_device && nChannelID == m_channel)
        emit updateQualifiedRate(nStreamType, pQualifiedRate);
}

// The channel is compared in the form onCatchPicture() asked with: bound to channel -1, the
// picture arrives for channel 0.
void CDeviceConfigWidget::onCapturePictureByDeviceConfig(long device, int channel, int, QString path)
{
    // A late picture of a device or channel chosen before is not this one's.
    if (device == m_device && channel == (m_channel < 0 ? 0 : m_channel))
        emit updateCapturePic(path);
}

void CDeviceConfigWidget::ongetCodeStearmValue(char* a, int b, int c, int* d)
{
    CGlobalLogic::instance()->getDeviceEncodeConfigBitRateValue(int32_t(m_device), m_channel, a, b, c, d);
}

// `c` carries int32_t values behind the signal's char pointer, so it must be aligned for them. `e`
// is only read here, with null counting as 0, and receives no result.
void CDeviceConfigWidget::ongetCodeStearmValueByFrameChanged(char* a, int b, char* c, int d, int* e)
{
    CGlobalLogic::instance()->getDeviceEncodeConfigBitRateValueByFrameChanged(
        int32_t(m_device), m_channel, a, b, reinterpret_cast<const int32_t*>(c), d, e ? *e : 0);
}

void CDeviceConfigWidget::onSearchWifiDevices(char* buffer)
{
    CGlobalLogic::instance()->searchWifiDevices(int32_t(m_device), m_channel, buffer);
}

void CDeviceConfigWidget::onCatchPicture()
{
    // Without a bound channel the picture is taken from channel 0.
    // onCapturePictureByDeviceConfig() applies the same mapping, so the two have to change
    // together or the answer is dropped.
    CGlobalLogic::instance()->captureByChannel(int32_t(m_device), m_channel < 0 ? 0 : m_channel, 0);
}

// The id returns through the reference, which works only while the page's signal is connected
// directly, with page and widget in one thread.
void CDeviceConfigWidget::onGetCurrentDeviceID(long& out)
{
    out = m_device;
}

// The upgrade goes to the bound device, m_device, whereas a save goes to the one in
// DeviceConfigContext.
void CDeviceConfigWidget::onStartUpgrade(char* path, int a, int b)
{
    CGlobalLogic::instance()->startDeviceUpgrade(int32_t(m_device), path, a, b);
}
