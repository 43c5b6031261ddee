/*
 * Carries one configuration record between a page and the configuration host. Each show disables
 * the page, wires it to the host and emits getConfig; onUpdateConfig enables it again, while a
 * failed read goes through onNotifyUpdateResult to showUnread, which keeps it disabled under a
 * CUnreadCover whose button starts another show. Saves leave through saveConfig, and their answers
 * are told through the shared save queue. A derived page has to call initConfig before it is first
 * shown, since requests carry the type and buffer given there and answers are matched by that
 * type.
 */
#include "cconfigpagebase.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "cdeviceconfigwidget.h"
#include "cfuncwidgetmanager.h"
#include "cgloballogic.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"
#include "functionids.h"
#include "kalvo_client.h"
#include "recordtext.h"

namespace {
constexpr int kHostFunction = FunctionId::DeviceConfig;

// The bound device as the operator knows it, with the channel where it has several.
QString BoundName()
{
    Kalvo_DeviceInfo info;
    const bool found = CGlobalLogic::instance()->getDeviceInfo(int32_t(DeviceConfigContext::deviceId), &info) >= 1;
    // Only the name and the channel counts are used from here on, so the password in this local
    // copy is overwritten.
    std::fill(std::begin(info.Password), std::end(info.Password), '\0');
    QString name = found ? recordtext::Text(info.Name) : QString();
    if (name.isEmpty())
        name = QString::number(DeviceConfigContext::deviceId);
    // Channels count from 0 in the code and from 1 in the text: channel 0 reads as "channel 1".
    if (DeviceConfigContext::channel >= 0 && info.AnalogChan + info.DigitalChan > 1)
        name = CConfigPageBase::tr("%1, channel %2").arg(name).arg(DeviceConfigContext::channel + 1);
    return name;
}
}  // namespace

// Laid over a page whose read failed, beside it in its parent: the page itself stays
// disabled, so nothing on it can be saved, while the button here can read it again.
class CUnreadCover : public QFrame
{
public:
    explicit CUnreadCover(CConfigPageBase* page) : QFrame(page->parentWidget() ? page->parentWidget() : page), m_page(page)
    {
        setObjectName(QStringLiteral("PageUnreadCover"));
        setAutoFillBackground(true);
        auto* column = new QVBoxLayout(this);
        column->setAlignment(Qt::AlignCenter);
        m_text = new QLabel(this);
        m_text->setObjectName(QStringLiteral("labelUnread"));
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setWordWrap(true);
        m_text->setMinimumWidth(440);
        m_text->setMaximumWidth(560);
        column->addWidget(m_text, 0, Qt::AlignCenter);
        m_again = new QToolButton(this);
        m_again->setObjectName(QStringLiteral("CommonToolButton"));
        m_again->setProperty("formName", QStringLiteral("toolButtonReadAgain"));
        m_again->setText(CConfigPageBase::tr("Read Again"));
        m_again->setMinimumSize(120, 30);
        column->addWidget(m_again, 0, Qt::AlignCenter);
        connect(m_again, &QToolButton::clicked, page, &CConfigPageBase::readAgain);
        // As a sibling the cover neither moves nor hides with the page; the filter makes it do
        // both.
        page->installEventFilter(this);
        hide();
    }
    void tell(const QString& text)
    {
        // A page a tab widget took in since has another parent.
        QWidget* beside = m_page->parentWidget() ? m_page->parentWidget() : m_page;
        // setParent hides a widget, so the geometry, show and raise have to come after it.
        if (parentWidget() != beside)
            setParent(beside);
        m_text->setText(text);
        follow();
        show();
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_page) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                follow();
                break;
            case QEvent::Hide:
                hide();
                break;
            default:
                break;
            }
        }
        return QFrame::eventFilter(watched, event);
    }

private:
    void follow()
    {
        // rect() is in the page's own coordinates, geometry() in its parent's; the cover needs the
        // one that matches its own parent.
        if (parentWidget() == m_page)
            setGeometry(m_page->rect());
        else
            setGeometry(m_page->geometry());
    }
    CConfigPageBase* m_page;
    QLabel* m_text = nullptr;
    QToolButton* m_again = nullptr;
};

CConfigPageBase::CConfigPageBase(QWidget* parent) : CLoadingWidget(parent) {}

CConfigPageBase::~CConfigPageBase()
{
    // As a child of the page's parent the cover would outlive the page and keep a pointer to it.
    // If that parent deleted it first, the QPointer is null and nothing happens.
    delete m_unread.data();
}

void CConfigPageBase::initConfig(int type, char** out, int size)
{
    // A second call changes neither the record nor `out`, so the address given out first stays
    // valid.
    if (!out || size <= 0 || m_record)
        return;
    m_record.reset(new char[size_t(size)]());
    m_type = type;
    m_size = size;
    *out = m_record.get();
}

int CConfigPageBase::toNetworkOrder(int value)
{
    // Unsigned, so that shifting right brings in zeros for a negative value. 0x01020304 becomes
    // 0x04030201.
    const auto v = uint32_t(value);
    return int(v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24);
}

QString CConfigPageBase::readName(int type)
{
    switch (type) {
    case 2: return tr("TCP/IP");
    case 3: return tr("DAS");
    case 4: return tr("Cloud");
    case 5: return tr("Email");
    case 7: return tr("FTP");
    case 8: return tr("DDNS");
    case 9: return tr("PPPOE");
    case 10: return tr("RTSP");
    case 37: return tr("System");
    case 39: return tr("Encode");
    case 42: return tr("PTZ");
    case 43: return tr("Camera");
    case 44: return tr("Exception");
    case 45: return tr("Motion Detect");
    case 46: return tr("Camera Masking");
    case 47: return tr("Video Loss Detect");
    case 52: return tr("User Manager");
    case 65: return tr("UART");
    case 66: return tr("Config");
    case 67: return tr("Export Config");
    default: return QString();
    }
}

QString CConfigPageBase::saveName(int type)
{
    // Lists the types whose save has another name than their read: 67 reads as "Export Config" and
    // saves as "Import Config". Others take readName's, empty for a type unknown there.
    switch (type) {
    case 35: return tr("Record Config");
    case 52: return QString();
    case 66: return tr("Auto Maintain");
    case 67: return tr("Import Config");
    default: return readName(type);
    }
}

bool CConfigPageBase::isMine(int type, long deviceId, int channel) const
{
    // Compared with the binding of this moment, so an answer asked for before a switch of device
    // or channel does not match.
    return type == m_type && deviceId == DeviceConfigContext::deviceId && channel == DeviceConfigContext::channel;
}

void CConfigPageBase::onUpdateConfig(int nType, long lDeviceID, int nChannel, char*)
{
    if (nType != m_type)
        return;
    // Only the type was checked above; whose answer it is gets noted for the next show to compare
    // with the host's current device and channel.
    m_shows = {true, lDeviceID, nChannel};
    if (m_unread)
        m_unread->hide();
    m_readFailed = false;
    setDisabled(false);
}

void CConfigPageBase::onSaveConfig()
{
    // The host takes m_steps while it handles this signal. The reset afterwards keeps steps nobody
    // took from travelling with a later save.
    emit saveConfig(m_type, m_record.get(), m_size);
    m_steps = {};
}

void CConfigPageBase::saveWith(CSaveQueue::Steps steps)
{
    m_steps = std::move(steps);
    // Qualified, so that an override of onSaveConfig can call saveWith without being entered
    // again.
    CConfigPageBase::onSaveConfig();
}

void CConfigPageBase::onNotifyUpdateResult(int type, int result)
{
    if (type != m_type)
        return;
    const QString text = readName(type) + QLatin1Char(' ') + tr("Get Config") + QLatin1Char(' ')
                         + CGlobalLogic::errorString(result);
    showUnread(result);
    FancyMessageBox::showMessage(text);
}

void CConfigPageBase::showUnread(int result)
{
    setDisabled(true);
    emit hideLoading();
    // The next showEvent sees this and brings back the loading display hidden just now.
    m_readFailed = true;
    // A page not shown reads again when it is.
    if (!isVisible())
        return;
    if (!m_unread)
        m_unread = new CUnreadCover(this);
    m_unread->tell(tr("The record of %1 could not be read: %2.").arg(BoundName(), CGlobalLogic::errorString(result))
                   + QLatin1Char('\n') + tr("Nothing is shown or saved until it is read."));
}

QWidget* CConfigPageBase::unreadCover() const
{
    return m_unread && m_unread->isVisible() ? m_unread.data() : nullptr;
}

// Hiding the page also hides the cover through its event filter, and showing it runs showEvent,
// which sends the request. A page already hidden is left alone, as its next show reads anyway.
void CConfigPageBase::readAgain()
{
    if (!isVisible())
        return;
    // As the host refreshes its page: every read of the page's show is asked again.
    hide();
    show();
}

void CConfigPageBase::onNotifySavedResult(int type, int result)
{
    if (type != m_type)
        return;
    // The queue has told this end in words of its own.
    CSaveQueue* queue = CSaveQueue::instance();
    if (queue->telling())
        return;
    QString text = savedText(type, result);
    if (type == 35 && result == -40)
        text = tr("this time  must be greater than 0 seconds");
    // An answer of a device no longer shown names it.
    queue->tell(CSaveQueue::named(queue->answering(), text));
}

QString CConfigPageBase::savedText(int type, int result)
{
    return saveName(type) + QLatin1Char(' ') + tr("Save Config") + QLatin1Char(' ') + CGlobalLogic::errorString(result);
}

void CConfigPageBase::showEvent(QShowEvent* event)
{
    CLoadingWidget::showEvent(event);
    if (m_unread)
        m_unread->hide();
    // Stays so until onUpdateConfig, so that nothing is edited or saved before the record has
    // arrived.
    setDisabled(true);
    if (m_type == 0)
        emit hideLoading();
    else if (std::exchange(m_readFailed, false))
        emit showLoading();  // disabled already: no change of state shows it
    QWidget* host = CFuncWidgetManager::instance()->existingFunctionWidget(kHostFunction);
    // What another device or channel answered stays hidden while this one's is read.
    if (auto* bound = qobject_cast<CDeviceConfigWidget*>(host))
        overlay()->setAutoFillBackground(!m_shows.read || m_shows.device != bound->currentDevice()
                                         || m_shows.channel != bound->currentChannel());
    if (host) {
        // Each pair exactly once however often the page is shown.
        struct Pair { QObject* from; const char* signal; QObject* to; const char* slot; };
        // These signatures are matched as text at run time: a changed parameter list breaks its
        // pair without a compile error.
        const Pair pairs[] = {
            {this, SIGNAL(getConfig(int,char*,int)), host, SLOT(onGetDeviceConfig(int,char*,int))},
            {this, SIGNAL(saveConfig(int,char*,int)), host, SLOT(onSaveDeviceConfig(int,char*,int))},
            {host, SIGNAL(updateConfig(int,long,int,char*)), this, SLOT(onUpdateConfig(int,long,int,char*))},
            {host, SIGNAL(notifySaveConfigResult(int,int)), this, SLOT(onNotifySavedResult(int,int))},
            {host, SIGNAL(notifyUpdateConfigResult(int,int)), this, SLOT(onNotifyUpdateResult(int,int))},
        };
        for (const Pair& p : pairs) {
            // Without this, a second show would add a second connection and each answer would
            // arrive twice.
            disconnect(p.from, p.signal, p.to, p.slot);
            connect(p.from, p.signal, p.to, p.slot);
        }
    }
    // Comes last, since on a first show the request would reach no host before the connections
    // above exist.
    emit getConfig(m_type, m_record.get(), m_size);
}

bool comboCheckFlags(unsigned char flags[128], QComboBox* combo)
{
    // Flags past the last item stay 0, and all of them do without a combo.
    std::memset(flags, 0, 128);
    if (!combo)
        return false;
    bool any = false;
    // A list longer than the array has no flag to land in.
    const int n = std::min(combo->count(), 128);
    for (int i = 0; i < n; ++i) {
        flags[i] |= uchar(combo->itemData(i, Qt::UserRole).toInt() & 0xFF);
        // Read as signed, so 1 to 127 count as set; 0x80 is stored but does not count.
        if (static_cast<signed char>(flags[i]) > 0)
            any = true;
    }
    return any;
}
