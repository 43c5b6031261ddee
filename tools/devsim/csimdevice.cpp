/*
 * Runs one simulated device: it listens on a loopback address, wraps each accepted socket in a
 * link chosen by vendor, and keeps the accounts, lockouts, clock offset and fault switches.
 * Nothing is bound until Listen succeeds; from then on m_port, not the configured port, decides
 * where the device listens again. SetRefuse, SetUnreachable and ChangeAddress close the listener
 * and drop the links, while the other switches are stored for callers to query. Drop is the shared
 * way to end client links, also for Restart and the destructor.
 */
#include "csimdevice.h"

#include "csimconfigstore.h"
#include "csimconnection.h"
#include "csimmakerlink.h"
#include "csimptz.h"

#include "cwiremessage.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr int kMaxReceivedLines = 1000;

// Only 127.0.0.0/8: the simulator must never be reachable from a network.
bool IsLoopbackV4(const QString& text)
{
    // A host name such as "localhost" does not parse as an address and is rejected, and the
    // protocol test rejects the IPv6 loopback ::1.
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol
        && address.isLoopback();
}

}  // namespace

CSimDevice::CSimDevice(const SSimDeviceConfig& config, QObject* parent)
    : QObject(parent), m_config(config), m_recordings(config), m_configStore(new CSimConfigStore(this))
{
    m_clock.start();
}

CSimDevice::~CSimDevice()
{
    // The links close while the device's members still exist; QObject's own destructor, which
    // deletes the children, runs only after those members are gone.
    Drop();
}

QString CSimDevice::Listen()
{
    if (!IsLoopbackV4(m_config.address))
        return QStringLiteral("device %1: %2 is not a loopback address").arg(m_config.id, m_config.address);
    // The address stays held until it is reachable again.
    if (m_hole.IsOpen())
        return QString();
    // The server is made once and reused, so the signal is connected only once however often the
    // device closes and listens again.
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &CSimDevice::OnNewConnection);
    }
    if (m_server->isListening())
        return QString();
    // A configured port of 0 lets the system choose. If it chose 40123, m_port holds that from
    // then on, and a later Listen asks for 40123 again, so clients find the device where it was.
    const quint16 port = m_port != 0 ? m_port : static_cast<quint16>(m_config.port);
    if (!m_server->listen(QHostAddress(m_config.address), port))
        return QStringLiteral("device %1: cannot listen on %2:%3: %4")
            .arg(m_config.id, m_config.address).arg(port).arg(m_server->errorString());
    m_port = m_server->serverPort();
    return QString();
}

void CSimDevice::OnNewConnection()
{
    // One signal may stand for several waiting sockets, so the queue is drained until it returns
    // null.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_refuse) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Answers are small and the client waits for each: unbatched, they never sit
        // behind the peer's delayed acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Both lists hold QPointers: a link that is deleted leaves a null entry behind, which
        // stays until Drop clears the list. Every loop over them has to test for null.
        if (m_config.vendor != 0)
            m_makerLinks.append(new CSimMakerLink(socket, this));
        else
            m_connections.append(new CSimConnection(socket, this));
    }
}

int32_t CSimDevice::CheckLogin(const QString& user, const QString& password)
{
    // The name is looked up before the lock table is touched, so unknown names never get a lock
    // entry. A locked account is turned away even with the right password.
    const auto it = std::find_if(m_config.users.cbegin(), m_config.users.cend(),
                                 [&](const auto& u) { return u.first == user; });
    if (it == m_config.users.cend())
        return -11302;  // unknown user
    SLock& lock = m_locks[user];
    if (lock.lockedUntil.isValid() && QDateTime::currentDateTimeUtc() < lock.lockedUntil)
        return -11303;
    if (it->second != password) {
        // With lockAfter 3, the third wrong password still answers -11301 but sets the lock; the
        // next try gets -11303 until lockSeconds have passed. The count restarts at 0, so the full
        // number of tries is available again after the lock ends.
        if (++lock.failures >= m_config.lockAfter) {
            lock.lockedUntil = QDateTime::currentDateTimeUtc().addSecs(m_config.lockSeconds);
            lock.failures = 0;
        }
        return -11301;
    }
    lock = SLock();
    ++m_logins;
    return 0;
}

bool CSimDevice::CredentialsMatch(const QString& user, const QString& password) const
{
    return std::any_of(m_config.users.cbegin(), m_config.users.cend(),
                       [&](const auto& u) { return u.first == user && u.second == password; });
}

int32_t CSimDevice::ChangeAddress(const QString& address, int port)
{
    if (!IsLoopbackV4(address) || port <= 0 || port > 65535)
        return -10002;
    // The old settings are kept because the new address is only proven by binding it. If that
    // fails, the device listens on the old one again, but its clients have already been dropped.
    const SSimDeviceConfig old = m_config;
    const quint16 oldPort = m_port;
    Drop();
    // Listen returns early while the server is listening, so without this close the old address
    // would stay bound and the change would seem to succeed.
    if (m_server)
        m_server->close();
    m_config.address = address;
    m_port = static_cast<quint16>(port);
    if (!Listen().isEmpty()) {
        m_config = old;
        m_port = oldPort;
        Listen();
        return -11201;
    }
    return 0;
}

void CSimDevice::AddUser(const QString& user, const QString& password)
{
    // An existing name is left alone, password included; names are compared with case.
    if (!std::any_of(m_config.users.cbegin(), m_config.users.cend(), [&](const auto& u) { return u.first == user; }))
        m_config.users.append({user, password});
}

void CSimDevice::RenameUser(const QString& user, const QString& newName)
{
    // Taking a name already in use is ignored, since CheckLogin stops at the first account with a
    // matching name.
    if (user == newName
        || std::any_of(m_config.users.cbegin(), m_config.users.cend(), [&](const auto& u) { return u.first == newName; }))
        return;
    for (auto& u : m_config.users) {
        if (u.first == user)
            u.first = newName;
    }
}

void CSimDevice::RemoveUser(const QString& user)
{
    m_config.users.removeIf([&](const auto& u) { return u.first == user; });
}

bool CSimDevice::ChangePassword(const QString& user, const QString& oldPassword, const QString& newPassword)
{
    // False covers both an unknown user and a wrong old password; neither counts towards the lock.
    for (auto& u : m_config.users) {
        if (u.first == user && u.second == oldPassword) {
            u.second = newPassword;
            return true;
        }
    }
    return false;
}

QList<CSimDevice*> CSimDevice::Peers() const
{
    QList<CSimDevice*> peers;
    // The fleet is whatever shares this device's parent object; a device without a parent has no
    // peers.
    if (parent()) {
        for (CSimDevice* d : parent()->findChildren<CSimDevice*>(Qt::FindDirectChildrenOnly)) {
            if (d != this)
                peers.append(d);
        }
    }
    return peers;
}

void CSimDevice::Drop()
{
    // The member list is emptied before the first Close and the loop walks its own copy, so
    // nothing that a closing link sets off can change the list under the loop.
    const QList<QPointer<CSimConnection>> connections = m_connections;
    m_connections.clear();
    for (const QPointer<CSimConnection>& c : connections) {
        if (c)
            c->Close();
    }
    const QList<QPointer<CSimMakerLink>> links = m_makerLinks;
    m_makerLinks.clear();
    for (const QPointer<CSimMakerLink>& l : links) {
        if (l)
            l->Close();
    }
}

void CSimDevice::SetRefuse(bool on)
{
    m_refuse = on;
    if (on) {
        // Closing the listener makes the kernel refuse connections outright.
        if (m_server)
            m_server->close();
        Drop();
    } else {
        // While the device is unreachable this binds nothing; SetUnreachable listens once the
        // address is released.
        Listen();
    }
}

QString CSimDevice::SetUnreachable(bool on)
{
    if (!on) {
        m_hole.Close();
        // A device that still refuses stays without a listener when it becomes reachable;
        // SetRefuse(false) brings it back.
        return m_refuse ? QString() : Listen();
    }
    if (m_hole.IsOpen())
        return QString();
    if (m_server)
        m_server->close();
    // Held before the links drop: a client that tries again at once finds no listener
    // that refuses it, only the silence.
    const QString error = m_hole.Open(m_config.address, m_port);
    // On failure the listener returns, unless the device refuses, and the existing links survive
    // because Drop comes only after success.
    if (!error.isEmpty()) {
        if (!m_refuse)
            Listen();
        return error;
    }
    Drop();
    return QString();
}

bool CSimDevice::ParseMalform(const QString& text, Malform& out)
{
    static const QHash<QString, Malform> names = {
        {"off", Malform::Off},           {"badmagic", Malform::BadMagic}, {"truncated", Malform::Truncated},
        {"oversized", Malform::Oversized}, {"garbage", Malform::Garbage}, {"badfields", Malform::BadFields},
        {"frames", Malform::Frames}, {"overcount", Malform::OverCount}, {"longnames", Malform::LongNames},
        {"stuckpage", Malform::StuckPage}, {"dotdot", Malform::DotDot}, {"badtotal", Malform::BadTotal},
        {"voice", Malform::Voice}};
    const auto it = names.find(text.toLower());
    if (it == names.end())
        return false;
    out = it.value();
    return true;
}

bool CSimDevice::ParseScope(const QString& text, Scope& out)
{
    // Scope::All has no word here: "all" returns false and leaves out unchanged.
    if (text.compare("ptz", Qt::CaseInsensitive) == 0)
        out = Scope::Ptz;
    else if (text.compare("talk", Qt::CaseInsensitive) == 0)
        out = Scope::Talk;
    else if (text.compare("config", Qt::CaseInsensitive) == 0)
        out = Scope::Config;
    else
        return false;
    return true;
}

void CSimDevice::SetMalform(Malform mode, Scope scope)
{
    m_malform[int(scope)] = mode;
}

CSimDevice::Malform CSimDevice::AnswerMalform(uint16_t type) const
{
    // A mode set for all answers overrides the narrower ones. With All off and Config on Garbage,
    // a configuration request gets Garbage, a PTZ request its own mode, and a type outside the
    // three scopes Off.
    if (m_malform[int(Scope::All)] != Malform::Off)
        return m_malform[int(Scope::All)];
    if (type == CWireMessage::Ptz)
        return m_malform[int(Scope::Ptz)];
    if (type == CWireMessage::TalkStart || type == CWireMessage::TalkStop)
        return m_malform[int(Scope::Talk)];
    if (CSimConfigStore::Handles(type))
        return m_malform[int(Scope::Config)];
    return Malform::Off;
}

bool CSimDevice::VoiceMalformed() const
{
    return m_malform[int(Scope::All)] == Malform::Voice || m_malform[int(Scope::Talk)] == Malform::Voice;
}

void CSimDevice::SetRefuseCommands(Scope scope, bool on)
{
    m_refuseCommands[int(scope)] = on;
}

bool CSimDevice::RefusesCommands(Scope scope) const
{
    // Each scope stands alone here: a refusal set for All does not show when Ptz is asked for.
    return m_refuseCommands[int(scope)];
}

CSimPtz* CSimDevice::Ptz(int channel)
{
    // Analog and digital channels share one numbering from 0: 4 analog and 2 digital give channels
    // 0 to 5.
    if (channel < 0 || channel >= m_config.analog + m_config.digital)
        return nullptr;
    // The map lookup inserts a null pointer for a new channel, and the reference lets the new head
    // be stored in that same entry.
    CSimPtz*& ptz = m_ptz[channel];
    if (ptz == nullptr)
        ptz = new CSimPtz(this);
    return ptz;
}

QStringList CSimDevice::PtzState(int channel)
{
    CSimPtz* ptz = Ptz(channel);
    return ptz ? ptz->StateLines() : QStringList();
}

void CSimDevice::SetStall(int channel, int type, bool on)
{
    if (on)
        m_stalls.insert(channel * 2 + type);
    else
        m_stalls.remove(channel * 2 + type);
}

bool CSimDevice::Stalled(int channel, int type) const
{
    return m_stalls.contains(channel * 2 + type);
}

void CSimDevice::InjectAlarm(int channel, int event, int status, int count)
{
    // Only vendor 0 links receive events; maker links are not in this list.
    for (const QPointer<CSimConnection>& c : m_connections) {
        if (c)
            c->SendEvent(channel, event, status, count);
    }
}

void CSimDevice::Restart()
{
    // Links go first, before the PTZ heads and other state are reset. The accounts, address, port,
    // refusal, received lines and login count carry over.
    Drop();
    m_locks.clear();
    m_stalls.clear();
    m_clockOffsetMs = 0;
    m_silent = false;
    m_frozen = false;
    std::fill(std::begin(m_malform), std::end(m_malform), Malform::Off);
    std::fill(std::begin(m_refuseCommands), std::end(m_refuseCommands), false);
    for (auto& entry : m_ptz)
        delete entry.second;
    m_ptz.clear();
    m_talk = SSimTalkStats();  // the talks ended with the dropped links
    m_recordings.Reset();
    m_configStore->Reset();
    ++m_reboots;
}

void CSimDevice::ScheduleReboot()
{
    // After the answer has left: a real device answers, then goes down.
    QTimer::singleShot(0, this, &CSimDevice::Restart);
}

void CSimDevice::SetClock(const QDateTime& deviceTime)
{
    // Storing the difference instead of the time keeps the device clock running: a time one hour
    // ahead stores 3600000 ms, which Now adds to the current time.
    m_clockOffsetMs = QDateTime::currentDateTime().msecsTo(deviceTime);
}

QDateTime CSimDevice::Now() const
{
    return QDateTime::currentDateTime().addMSecs(m_clockOffsetMs);
}

void CSimDevice::Record(const QString& line)
{
    m_received.append(line);
    while (m_received.size() > kMaxReceivedLines)
        m_received.removeFirst();
}

QString CSimDevice::StateText() const
{
    // Live links are counted one by one, because the list sizes include the null entries of
    // clients that have left.
    int clients = 0;
    for (const QPointer<CSimConnection>& c : m_connections)
        clients += c ? 1 : 0;
    for (const QPointer<CSimMakerLink>& l : m_makerLinks)
        clients += l ? 1 : 0;
    return QStringLiteral("address=%1 port=%2 clients=%3 logins=%4 reboots=%5 refuse=%6 silent=%7 clock=%8")
        .arg(m_config.address)
        .arg(m_port)
        .arg(clients)
        .arg(m_logins)
        .arg(m_reboots)
        .arg(m_refuse ? 1 : 0)
        .arg(m_silent ? 1 : 0)
        .arg(Now().toString("yyyy-MM-ddTHH:mm:ss"));
}
