#include "cdecoderdisplaybox.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstring>

#include "cdialogtitle.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cmonitortoolbar.h"
#include "configrecord.h"
#include "cvideownd.h"
#include "cvideowidget.h"
#include "fancymessagebox.h"
#include "kalvo_client.h"
#include "modelroles.h"
#include "treedragrows.h"
#include "remotedeviceentry.h"
#include "decoderstaterecord.h"
#include "recordtext.h"
#include "skincolortable.h"

namespace {

// A decoder logs in and opens the stream in a moment; an output still not there after
// this many questions, half a second apart, is not coming.
constexpr int kStateQuestions = 20;
constexpr int kStateIntervalMs = 500;

}  // namespace

// A dialog window, not a plain one: Qt tells an X11 window manager the transient parent
// of a dialog only, and a press on the panel's camera list raises the panel's window,
// which covered a plain window before the drag reached an output.
CDecoderDisplayBox::CDecoderDisplayBox(QWidget* parent)
    : QFrame(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_record(size_t(remotedevice::kRecordSize), '\0'),
      m_stateTimer(new QTimer(this))
{
    m_stateTimer->setSingleShot(true);
    m_stateTimer->setInterval(kStateIntervalMs);
    connect(m_stateTimer, &QTimer::timeout, this, &CDecoderDisplayBox::askStates);
    connect(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigUpdated, this, &CDecoderDisplayBox::onStates);
    setObjectName(QStringLiteral("CDecoderDisplayBox"));
    setStyleSheet(QStringLiteral("CDecoderDisplayBox{border:1px solid black;}"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(1, 1, 1, 0);
    grid->setSpacing(0);
    m_title = new CDialogTitle(this);
    m_title->setFixedHeight(20);
    m_title->changeSkin(getSkinPath());
    m_title->setTitleColor(SkinColorTable::color(TitleTextColor));
    m_title->setTitle(QString());
    grid->addWidget(m_title, 0, 0, 1, 2);
    m_panes = new CVideoWnd(this);
    m_panes->setPaneEventFilter(this);
    m_panes->init(2, 64, 6);
    m_panes->SetShowWndNum(36);
    grid->addWidget(m_panes, 1, 0, 1, 2);
    // A drop beside the outputs is told, not refused without a word.
    setAcceptDrops(true);
    // The panes carry texts only: no live controls.
    (new CMonitorToolBar(this))->hide();
}

CDecoderDisplayBox::~CDecoderDisplayBox() = default;

int CDecoderDisplayBox::paneCount(int t)
{
    if (t <= 1)
        return 1;
    if (t <= 4)
        return 4;
    if (t <= 8)
        return 8;
    if (t == 9)
        return 9;
    if (t <= 16)
        return 16;
    if (t <= 25)
        return 25;
    if (t <= 36)
        return 36;
    return 64;
}

QString CDecoderDisplayBox::digitalPaneText(const char* record, int size, int entry)
{
    using namespace remotedevice;
    const configrecord::RecordView r(const_cast<char*>(record), size);
    const int64_t block = channelOffset(entry);
    if (block < 0 || r.u8(block + kChannelEnable) == 0)
        return tr("UnEnable");
    const uint32_t selected = r.u32(block + kChannelSelected);
    if (r.i32(block + kChannelConnectMode) != 0)
        return selected != 0 ? tr("Tour Configured") : tr("UnEnable");
    // A number the list does not have names no source: it would be read past the list.
    if (selected < 1 || selected > uint32_t(kMaxEntries))
        return tr("Not Configured");
    const int64_t source = entryOffset(entry, int(selected) - 1);
    return r.text(source + kAddress, kAddressWidth) + QLatin1Char(':')
           + QString::number(r.i32(source + kRemoteChannel) + 1);
}

void CDecoderDisplayBox::changePageNo(int nCount)
{
    m_panes->SetShowWndNum(nCount);
}

int CDecoderDisplayBox::callDevice(const std::function<int(char*)>& call)
{
    int result = -1;
    char* buffer = m_record.data();
    QEventLoop loop;
    QThread* worker = QThread::create([&result, &call, buffer] { result = call(buffer); });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    m_busy = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    QApplication::restoreOverrideCursor();
    m_busy = false;
    return result;
}

bool CDecoderDisplayBox::showDecoder(long decoderId)
{
    if (m_busy)
        return false;
    m_decoder = decoderId;
    m_watched.clear();
    m_states.reset();  // an earlier decoder's answer is not awaited
    Kalvo_DeviceInfo device;
    if (CGlobalLogic::instance()->getDeviceInfo(int32_t(decoderId), &device) != 1) {
        FancyMessageBox::showMessage(
            tr("The device's id is not existing!Please delete this PreProgram and add the device again!"));
        return false;
    }
    // The title names the decoder whose outputs the box shows.
    m_title->setTitle(recordtext::Text(device.Name));
    const int panes = paneCount(device.AnalogChan + device.DigitalChan);
    const int32_t id = int32_t(decoderId);
    const int result = callDevice([id](char* buffer) {
        return Kalvo_Client_GetDeviceConfig_V2(id, -1, ConfigType::kDigitalChannel, buffer, remotedevice::kRecordSize, -1);
    });
    if (result <= 0) {
        FancyMessageBox::showMessage(tr("Get digital channel config failed."));
        return false;
    }
    changePageNo(panes);
    for (int i = 0; i < panes; ++i) {
        const QString text = i < device.AnalogChan
                                 ? tr("Analog Channel")
                                 : digitalPaneText(m_record.data(), int(m_record.size()), i - device.AnalogChan);
        m_panes->setWndText(m_panes->wndHandle(i), text);
        // An output that names a source is bound only once the decoder pulls it.
        const int j = i - device.AnalogChan;
        if (j >= 0 && j < device.DigitalChan && text.contains(QLatin1Char(':')))
            watch(i, j, text);
    }
    return true;
}

void CDecoderDisplayBox::watch(int pane, int channel, const QString& source)
{
    std::erase_if(m_watched, [pane](const SWatch& w) { return w.pane == pane; });
    m_watched.push_back({pane, channel, source, m_question, 0});
    m_stateTimer->start(0);
}

void CDecoderDisplayBox::askStates()
{
    if (m_watched.empty() || m_states || !isVisible())
        return;
    m_states = std::shared_ptr<char[]>(new char[size_t(decoderstate::kRecordSize)]());
    ++m_question;
    if (CGlobalLogic::instance()->getDeviceConfig(int32_t(m_decoder), -1, ConfigType::kDecoderState, m_states,
                                                  decoderstate::kRecordSize, -1)
        != 1) {
        m_states.reset();
        m_watched.clear();  // nothing to learn: the outputs stay labelled by their record
    }
}

void CDecoderDisplayBox::onStates(long device, int, int type, const char* buffer, int, int result)
{
    if (type != ConfigType::kDecoderState || !m_states || buffer != m_states.get())
        return;
    const std::shared_ptr<char[]> answer = std::move(m_states);
    if (device == m_decoder && result < 1)
        m_watched.clear();  // a decoder that tells no state: its outputs stay labelled by their record
    if (device == m_decoder && !m_watched.empty()) {
        const configrecord::RecordView states(answer.get(), decoderstate::kRecordSize);
        QStringList failed;
        for (auto it = m_watched.begin(); it != m_watched.end();) {
            if (it->after >= m_question) {
                ++it;  // bound after this question went out
                continue;
            }
            const QString word = it->channel < decoderstate::kEntries
                                     ? states.text(int64_t(it->channel) * decoderstate::kEntrySize + decoderstate::kState,
                                                  decoderstate::kEntrySize - decoderstate::kState)
                                     : QString();
            if (word == QLatin1String("Connected")) {
                it = m_watched.erase(it);
                continue;
            }
            // A source that refuses the login is there: it reads apart from one that does not answer.
            const bool refused = word == QLatin1String("LoginFailed");
            QString why;
            if (refused)
                why = tr("the source refused the decoder's login");
            else if (word == QLatin1String("NoConnect"))
                why = tr("it cannot be reached");
            else if (word == QLatin1String("Offline"))
                why = tr("it is offline");
            else if (word == QLatin1String("ExceedMaxLink"))
                why = tr("it takes no more links");
            else if (word == QLatin1String("ForbitLocalIP"))
                why = tr("its address is not allowed");
            // Any other word may still change: asked again, up to a point.
            if (why.isEmpty() && ++it->asked < kStateQuestions) {
                ++it;
                continue;
            }
            if (why.isEmpty())
                why = word.isEmpty() ? tr("no answer") : word;
            m_panes->setWndText(m_panes->wndHandle(it->pane),
                                (refused ? tr("Login Refused") : tr("Not Connected")) + QLatin1Char('\n') + it->source);
            failed << tr("%1 (%2)").arg(it->source, why);
            it = m_watched.erase(it);
        }
        if (!failed.isEmpty())
            FancyMessageBox::showMessage(tr("The decoder cannot show %1.").arg(failed.join(QStringLiteral(", "))));
    }
    if (!m_watched.empty())
        m_stateTimer->start(kStateIntervalMs);
}

bool CDecoderDisplayBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && m_placePending && windowHandle()->isExposed()) {
        m_placePending = false;
        confirmPlace();
    }
    if (watched->isWidgetType()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            static_cast<QDragMoveEvent*>(event)->accept();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            dropToWnd(drop, paneOf(static_cast<QWidget*>(watched)));
            // Taken here whatever it carried: the operator has been told, the box behind
            // the pane must not tell again, and the list keeps its rows.
            drop->setDropAction(Qt::IgnoreAction);
            drop->accept();
            break;
        }
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CDecoderDisplayBox::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (QWindow* window = windowHandle()) {
        window->installEventFilter(this);
        m_placePending = true;
    }
}

// The box's native window exists from construction on (its panes need theirs), so the
// panel's move reaches the X server before the window is mapped, and Qt asks the server
// where the window is when it handles that move's notice. A window manager that frames
// the window meanwhile has put it into a frame made at 0,0 and moves the frame to the
// place asked for only after, telling nothing since the window ends where it asked to
// be: a notice handled in between leaves Qt taking the box to sit at 0,0, so a drag over
// it is taken for one that far off and its drop lands on another output or on none.
// Which program is first depends on the machine and its load. Asking for the place
// again once the box shows gets it told.
void CDecoderDisplayBox::confirmPlace()
{
    QWindow* window = windowHandle();
    if (window && window->geometry().topLeft() != geometry().topLeft())
        window->setPosition(geometry().topLeft());
}

void CDecoderDisplayBox::dragEnterEvent(QDragEnterEvent* event)
{
    event->accept();
}

void CDecoderDisplayBox::dragMoveEvent(QDragMoveEvent* event)
{
    event->accept();
}

// Dropped on the box beside a pane's picture: on a pane's strip or border it is that
// pane's, on the title or between the panes it is on none.
void CDecoderDisplayBox::dropEvent(QDropEvent* event)
{
    if (void* hWnd = paneOf(childAt(event->position().toPoint())))
        dropToWnd(event, hWnd);
    else
        FancyMessageBox::showMessage(tr("Drop the camera on one of the decoder's outputs."));
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void* CDecoderDisplayBox::paneOf(QWidget* part)
{
    for (QWidget* p = part; p; p = p->parentWidget())
        if (auto* pane = qobject_cast<CVideoWidget*>(p))
            return pane->windowHandle();
    return nullptr;
}

void CDecoderDisplayBox::dropToWnd(QDropEvent* event, void* hWnd)
{
    const QList<QMap<int, QVariant>> rows = treedrag::rows(event->mimeData());
    if (rows.isEmpty()) {
        FancyMessageBox::showMessage(tr("Only a camera or a channel of the Cameras list can be shown on an output."));
        return;
    }
    QString why;
    bool bound = false;
    for (const QMap<int, QVariant>& row : rows) {
        if (row.value(modelrole::RoleTreeDeviceType).toInt() == 2) {
            event->setDropAction(Qt::IgnoreAction);
            event->accept();
            bound = true;
            setRemoteChannel(hWnd, row.value(modelrole::RoleId).toLongLong(), 0);
        } else if (row.value(modelrole::RoleItemKind).toInt() == 2) {
            event->setDropAction(Qt::IgnoreAction);
            event->accept();
            bound = true;
            setRemoteChannel(hWnd, row.value(modelrole::RoleChannelDevice).toLongLong(),
                             row.value(modelrole::RoleId).toInt());
        } else if (why.isEmpty()) {
            why = cannotShow(row);
        }
    }
    // Rows the decoder cannot pull as they are: the operator learns what to drag instead.
    if (!bound)
        FancyMessageBox::showMessage(why);
}

QString CDecoderDisplayBox::cannotShow(const QMap<int, QVariant>& row)
{
    QString name = row.value(modelrole::RoleName).toString();
    if (name.isEmpty())
        name = row.value(Qt::DisplayRole).toString();
    if (row.value(modelrole::RoleItemKind).toInt() == 0)
        return tr("%1 is a group: drag one of its cameras onto an output.").arg(name);
    if (row.value(modelrole::RoleTreeDeviceType).toInt() == 3)
        return tr("%1 is a decoder: an output shows a camera, not another decoder.").arg(name);
    return tr("%1 has channels of its own: drag one of them onto an output.").arg(name);
}

void CDecoderDisplayBox::setRemoteChannel(void* hWnd, long cameraId, int channel)
{
    using namespace remotedevice;
    if (m_busy)
        return;
    Kalvo_DeviceInfo decoder;
    int analog = 0, digital = 0;
    if (CGlobalLogic::instance()->getDeviceInfo(int32_t(m_decoder), &decoder) == 1) {
        analog = decoder.AnalogChan;
        digital = decoder.DigitalChan;
    }
    const int i = m_panes->wndIndex(hWnd);
    if (i < 0 || i >= analog + digital) {
        FancyMessageBox::showMessage(tr("Set channel failed, check channel is exist."));
        return;
    }
    if (i < analog) {
        FancyMessageBox::showMessage(tr("This channel is an analog channel."));
        return;
    }
    const int j = i - analog;
    const int32_t id = int32_t(m_decoder);
    if (callDevice([id, j](char* buffer) {
            return Kalvo_Client_GetDeviceConfig_V2(id, j, ConfigType::kDigitalChannel, buffer, kRecordSize, -1);
        }) < 1) {
        // Not read: the record holds another output's entries, which a save would write here.
        FancyMessageBox::showMessage(tr("set channel failed"));
        return;
    }
    Kalvo_DeviceInfo camera;
    if (CGlobalLogic::instance()->getDeviceInfo(int32_t(cameraId), &camera) != 1 || camera.LoginHandle <= 0) {
        FancyMessageBox::showMessage(tr("The device is not Online."));
        return;
    }
    if (camera.AnalogChan <= channel) {
        FancyMessageBox::showMessage(tr("Digital channel can not set."));
        return;
    }
    const auto text = [](const char* field, size_t size) {
        return QString::fromLocal8Bit(field, qsizetype(strnlen(field, size)));
    };
    const QString address = text(camera.Address, sizeof camera.Address);
    char source[kEntrySize] = {};
    configrecord::RecordView s(source, kEntrySize);
    s.setU8(kEnable, 1);
    // At most 63 characters each, as the device's entries hold them.
    s.setText(kUserName, 64, text(camera.UserName, sizeof camera.UserName));
    s.setText(kPassword, 64, text(camera.Password, sizeof camera.Password));
    s.setText(kAddress, 64, address);
    s.setI32(kProtocol, 0);
    s.setI32(kPort, camera.Port);
    s.setI32(kRemoteChannel, channel);
    s.setText(kConfigName, kConfigNameWidth, QStringLiteral("Auto"));
    s.setI32(kDeviceType, camera.DeviceType != 2 ? 1 : 0);
    s.setI32(kStream, 1);

    configrecord::RecordView r(m_record.data(), int32_t(m_record.size()));
    const int64_t block = channelOffset(j);
    r.setU32(block + kChannelSelected, 1);
    r.setU8(block + kChannelEnable, 1);
    r.setU8(block + kChannelFlag, 1);
    if (r.contains(entryOffset(j, 0), int64_t(kMaxEntries) * kEntrySize)) {
        std::memset(m_record.data() + entryOffset(j, 0), 0, size_t(kMaxEntries) * kEntrySize);
        std::memcpy(m_record.data() + entryOffset(j, 0), source, kEntrySize);
    }
    if (callDevice([id, j](char* buffer) {
            return Kalvo_Client_SetDeviceConfig_V2(id, j, ConfigType::kDigitalChannel, buffer, kRecordSize);
        }) < 0) {
        FancyMessageBox::showMessage(tr("set channel failed"));
        return;
    }
    const QString bound = address + QLatin1Char(':') + QString::number(channel + 1);
    m_panes->setWndText(hWnd, bound);
    watch(i, j, bound);
}
