#include "csavequeue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

#include "cconfigpagebase.h"
#include "cgloballogic.h"
#include "configtypes.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"
#include "kalvo_client.h"
#include "recordtext.h"
#include "tracelog.h"

namespace {

// Milliseconds of a clock that never jumps.
qint64 Now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// MAC texts as devices and searches spell them differently.
QString MacKey(QString mac)
{
    return mac.remove(QLatin1Char(':')).remove(QLatin1Char('-')).trimmed().toUpper();
}

QString SaveConfigWords()
{
    return QCoreApplication::translate("CConfigPageBase", "Save Config");
}

bool SamePlace(const devicemove::Place& a, const devicemove::Place& b)
{
    return a.address == b.address && a.port == b.port;
}

}  // namespace

CSaveQueue* CSaveQueue::instance()
{
    static QPointer<CSaveQueue> queue;
    if (!queue)
        queue = new CSaveQueue(QCoreApplication::instance());
    return queue;
}

CSaveQueue::CSaveQueue(QObject* parent) : QObject(parent)
{
    CGlobalLogic* logic = CGlobalLogic::instance();
    connect(logic, &CGlobalLogic::deviceConfigSaved, this, &CSaveQueue::onLibraryAnswer);
    connect(logic, &CGlobalLogic::updateDeviceDisconnectStatus, this, &CSaveQueue::onDeviceStatus);
    connect(logic, &CGlobalLogic::deviceRemoved, this, [this](const Kalvo_DeviceInfo& device) {
        onDeviceRemoved(device.ID, recordtext::Text(device.Name));
    });
    connect(logic, &CGlobalLogic::accountChanged, this, &CSaveQueue::onAccountChanged);
    connect(logic, &CGlobalLogic::notifyRebootResult, this, &CSaveQueue::onRebootResult);
    connect(logic, &CGlobalLogic::rebootAsked, this, &CSaveQueue::onRebootAsked);
    // The search calls into the library, which goes right after the event loop ends.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CSaveQueue::stopSearch);
}

CSaveQueue::~CSaveQueue()
{
    stopSearch();
}

void CSaveQueue::stopSearch()
{
    // It ends by its own time-out; its answers are no longer wanted.
    if (!m_search)
        return;
    m_search->disconnect(this);
    m_search->wait();
    delete m_search;
    m_search = nullptr;
}

CSaveQueue::Stored CSaveQueue::storedDevice(long device)
{
    Stored out;
    Kalvo_DeviceInfo info;
    CGlobalLogic* logic = CGlobalLogic::current();
    if (logic && logic->getDeviceInfo(int32_t(device), &info) >= 1) {
        out.found = true;
        out.name = recordtext::Text(info.Name);
        out.place = {recordtext::Text(info.Address), info.Port};
        out.serial = recordtext::Text(info.CloudID);
        out.loggedIn = info.LoginHandle > 0;
    }
    std::fill(std::begin(info.Password), std::end(info.Password), '\0');
    return out;
}

CSaveQueue::Device& CSaveQueue::deviceOf(long id)
{
    const auto found = m_devices.find(id);
    if (found != m_devices.end())
        return found->second;
    Device& d = m_devices[id];
    // Until the library tells of a change: a device it has no record of is let through,
    // so that the library answers for it.
    const Stored stored = storedDevice(id);
    d.online = !stored.found || stored.loggedIn;
    return d;
}

void CSaveQueue::submit(Save save)
{
    const long id = save.device;
    Device& d = deviceOf(id);
    save.owned = !save.owner.isNull();
    save.follows = d.follows;
    if (save.replaceable && save.owned) {
        // The same record again, already on its way: its end is this one's too.
        const Save* last = d.waiting.empty() ? (d.sent ? &*d.sent : nullptr) : &d.waiting.back();
        if (last && !save.prepare && last->owner == save.owner && last->type == save.type
            && last->channel == save.channel && last->size == save.size && last->record && save.record
            && std::memcmp(last->record.get(), save.record.get(), size_t(save.size)) == 0) {
            pump(id);
            return;
        }
        for (Save& waiting : d.waiting) {
            if (waiting.replaceable && waiting.owner == save.owner && waiting.type == save.type
                && waiting.channel == save.channel) {
                // The operator's last word: it goes where the earlier one waited.
                Save old = std::exchange(waiting, std::move(save));
                if (old.ended && old.owner) {
                    Outcome replaced;
                    replaced.replaced = true;
                    old.ended(old, replaced);
                }
                pump(id);
                return;
            }
        }
    }
    d.waiting.push_back(std::move(save));
    pump(id);
}

void CSaveQueue::submit(long device, int channel, int type, std::shared_ptr<char[]> record, int size, QObject* owner)
{
    Save save;
    save.device = device;
    save.channel = channel;
    save.type = type;
    save.record = std::move(record);
    save.size = size;
    save.owner = owner;
    save.name = CConfigPageBase::saveName(type);
    submit(std::move(save));
}

CSaveQueue::Reason CSaveQueue::blocked(const Device& d) const
{
    if (d.asking)
        return Reason::Question;
    if (d.restarting)
        return Reason::Restart;
    if (!d.online)
        return d.moved ? Reason::Moved : Reason::Offline;
    return Reason::None;
}

void CSaveQueue::pump(long id)
{
    const auto found = m_devices.find(id);
    if (found == m_devices.end())
        return;
    Device& d = found->second;
    if (d.sent)
        return;
    if (d.waiting.empty() || blocked(d) == Reason::None) {
        d.waitArmed = false;
        ++d.waitToken;
    }
    if (d.waiting.empty())
        return;
    if (blocked(d) != Reason::None) {
        armWait(id, d);
        return;
    }
    send(id, d);
}

void CSaveQueue::armWait(long id, Device& d)
{
    if (d.waitArmed)
        return;
    d.waitArmed = true;
    const int token = ++d.waitToken;
    QTimer::singleShot(m_timings.waitMs, this, [this, id, token] { onWaitOver(id, token); });
}

void CSaveQueue::send(long id, Device& d)
{
    Save save = std::move(d.waiting.front());
    d.waiting.pop_front();
    // A save of the record a move was taken for, going now that the device is back: the
    // operator's word on where the device goes.
    if (d.pending && d.pending->type == save.type) {
        d.pending.reset();
        d.looking = false;
        ++d.lookToken;
    }
    // Made before the device was followed to a new place: it moves from there.
    if (save.move && save.move->own && save.follows != d.follows)
        save.move->from = d.place;
    if (save.prepare && (!save.owned || save.owner))
        save.prepare(save);
    CGlobalLogic* logic = CGlobalLogic::current();
    const int32_t posted =
        logic ? logic->setDeviceConfig(int32_t(id), save.channel, save.type, save.record, save.size) : 0;
    if (posted != 1) {
        // Not taken: no answer will come.
        Outcome outcome;
        outcome.result = posted < 0 ? posted : int(KALVO_ERR_NOT_RUNNING);
        finish(id, std::move(save), outcome, QString());
        pump(id);
        return;
    }
    const int wait = save.type == ConfigType::kDisk ? m_timings.diskAnswerMs : m_timings.answerMs;
    d.sent = std::move(save);
    const int token = d.sentToken = ++m_token;
    QTimer::singleShot(wait, this, [this, id, token] { onAnswerOver(id, token); });
}

void CSaveQueue::onAnswerOver(long id, int token)
{
    Device& d = deviceOf(id);
    if (!d.sent || d.sentToken != token)
        return;
    Save save = std::move(*d.sent);
    d.sent.reset();
    // Its answer may still come, before any later save's: it is told then, and a move it
    // made is followed.
    d.late.push_back({save, Now() + m_timings.lateForMs});
    if (save.move && save.move->own && save.move->moves())
        d.pending = Pending{save.type, *save.move, doneText(save, KALVO_OK), storedDevice(id).place};
    Outcome outcome;
    outcome.result = KALVO_ERR_TIMEOUT;
    const QString text = reasonText(save, tr("timed out: %1 did not answer").arg(deviceName(id)));
    finish(id, std::move(save), outcome, text);
    pump(id);
}

void CSaveQueue::onWaitOver(long id, int token)
{
    Device& d = deviceOf(id);
    if (!d.waitArmed || d.waitToken != token)
        return;
    d.waitArmed = false;
    const QString name = deviceName(id);
    switch (blocked(d)) {
    case Reason::None:
        pump(id);
        return;
    case Reason::Question:
        // The operator is still asked whether the device restarts.
        armWait(id, d);
        return;
    case Reason::Offline:
        endWaiting(id, tr("not sent: %1 is offline").arg(name), KALVO_ERR_OFFLINE);
        return;
    case Reason::Moved:
        endWaiting(id, tr("not sent: %1 has not logged in at its new address").arg(name), KALVO_ERR_OFFLINE);
        return;
    case Reason::Restart:
        endWaiting(id, tr("not sent: %1 has not come back from its restart").arg(name), KALVO_ERR_TIMEOUT);
        return;
    }
}

void CSaveQueue::endWaiting(long id, const QString& reason, int result)
{
    Device& d = deviceOf(id);
    std::deque<Save> ending;
    ending.swap(d.waiting);
    for (Save& save : ending) {
        Outcome outcome;
        outcome.result = result;
        const QString text = reasonText(save, reason);
        finish(id, std::move(save), outcome, text);
    }
    pump(id);
}

void CSaveQueue::finish(long id, Save save, Outcome outcome, const QString& text)
{
    if (save.ended && (!save.owned || save.owner))
        save.ended(save, outcome);
    const bool told = !text.isEmpty();
    m_telling = told;
    emit answered(id, save.channel, save.type, outcome.result);
    m_telling = false;
    if (told)
        tell(text);
}

QString CSaveQueue::follow(long id, const Move& move, const QString& said, Outcome& outcome)
{
    if (!move.own) {
        // The stored devices that were where the device moved from; their own saves wait
        // until each has logged in at its new place. The owner has the words.
        outcome.followed = devicemove::FollowStoredAt(move.from, move.to, move.mac);
        for (int32_t moved : outcome.followed) {
            markMoved(moved);
            emit followed(moved, move.to.address, move.to.port);
        }
        return QString();
    }
    QString text = said + QLatin1String(". ") + devicemove::PlaceText(move.to);
    const int32_t edited = devicemove::Follow(int32_t(id), move.from, move.to, move.mac);
    if (edited < 0) {
        // The device moved, but its stored entry did not follow: the operator has to edit it.
        text += QLatin1String(", ") + CGlobalLogic::errorString(edited);
    } else if (edited > 0) {
        // Only an edited entry logs in anew; one reached another way keeps its link.
        outcome.followed << int32_t(id);
        Device& d = deviceOf(id);
        d.place = move.to;
        ++d.follows;
        markMoved(id);
        emit followed(id, move.to.address, move.to.port);
    }
    return named(id, text);
}

void CSaveQueue::onLibraryAnswer(long device, int channel, int type, int result)
{
    const auto found = m_devices.find(device);
    if (found == m_devices.end()) {
        emit answered(device, channel, type, result);
        return;
    }
    Device& d = found->second;
    while (!d.late.empty() && d.late.front().until < Now())
        d.late.pop_front();
    if (!d.late.empty() && d.late.front().save.type == type) {
        Save save = std::move(d.late.front().save);
        d.late.pop_front();
        onLateAnswer(device, std::move(save), result);
        return;
    }
    if (!d.sent || d.sent->type != type) {
        emit answered(device, channel, type, result);
        return;
    }
    Save save = std::move(*d.sent);
    d.sent.reset();
    if (result == KALVO_ERR_OFFLINE) {
        // Not logged in by the library's account: it waits for the device.
        d.online = false;
        d.waiting.push_front(std::move(save));
        pump(device);
        return;
    }
    Outcome outcome;
    outcome.result = result;
    outcome.answered = true;
    QString text;
    const bool ownMove = save.move && save.move->own && save.move->moves();
    if (result == KALVO_OK && save.move && save.move->moves()) {
        text = follow(device, *save.move, doneText(save, result), outcome);
    } else if (result == KALVO_ERR_TIMEOUT) {
        text = reasonText(save, tr("timed out: %1 did not answer").arg(deviceName(device)));
        // The device may have taken it after the library stopped waiting.
        if (ownMove)
            d.pending = Pending{save.type, *save.move, doneText(save, KALVO_OK), storedDevice(device).place};
    } else if (result == KALVO_REBOOT_NEEDED) {
        // The host asks whether the device restarts now (onRestartAnswered); no save of
        // the device goes meanwhile.
        d.asking = type != ConfigType::kConfigFile;
        if (ownMove)
            d.pending = Pending{save.type, *save.move, doneText(save, result), storedDevice(device).place};
    } else if (save.move && save.move->own) {
        text = named(device, doneText(save, result));
    }
    finish(device, std::move(save), outcome, text);
    deviceOf(device).asking = false;
    pump(device);
}

void CSaveQueue::onLateAnswer(long id, Save save, int result)
{
    // Already told as timed out, and its page told so: only what the device did now.
    Outcome outcome;
    outcome.result = result;
    outcome.answered = true;
    outcome.late = true;
    Device& d = deviceOf(id);
    const bool ownMove = save.move && save.move->own && save.move->moves();
    if (ownMove && d.pending && d.pending->type == save.type && SamePlace(d.pending->move.to, save.move->to)) {
        // Taken or not, the answer says it: nothing to look for any more.
        d.pending.reset();
        d.looking = false;
        ++d.lookToken;
    }
    QString text;
    if (result == KALVO_OK && save.move && save.move->moves())
        text = follow(id, *save.move, doneText(save, result), outcome);
    if (text.isEmpty() && (!save.move || save.move->own))
        text = named(id, reasonText(save, tr("answered late: %1").arg(CGlobalLogic::errorString(result))));
    if (save.ended && (!save.owned || save.owner))
        save.ended(save, outcome);
    if (!text.isEmpty())
        tell(text);
    pump(id);
}

void CSaveQueue::onRestartAnswered(long device, int, int, bool restarting)
{
    // Yes restarts the device (onRebootAsked); No, or a restart that could not be asked
    // for, leaves the move for its next restart.
    Device& d = deviceOf(device);
    d.asking = false;
    if (!restarting || !d.restarting)
        tellPendingAfterRestart(device);
}

void CSaveQueue::onRebootAsked(long device)
{
    // Its saves wait until it has been down and is back.
    Device& d = deviceOf(device);
    d.restarting = true;
    d.dropped = false;
    armRestartWait(device, m_timings.waitMs);
}

void CSaveQueue::armRestartWait(long id, int ms)
{
    const int token = ++deviceOf(id).restartToken;
    QTimer::singleShot(ms, this, [this, id, token] {
        Device& d = deviceOf(id);
        if (d.restartToken != token || !d.restarting)
            return;
        // A restart that never began, or that the device has not come back from by the
        // end of the looking: from now on it is offline like any other.
        d.restarting = false;
        if (!d.dropped)
            tellPendingAfterRestart(id);
        pump(id);
    });
}

void CSaveQueue::tellPendingAfterRestart(long id)
{
    const Device& d = deviceOf(id);
    if (!d.pending)
        return;
    const devicemove::Place& to = d.pending->move.to;
    tell(named(id, d.pending->said + QLatin1String(". ")
                       + tr("After its restart the device is at %1:%2").arg(to.address).arg(to.port)));
}

void CSaveQueue::onRebootResult(long device, int result)
{
    const auto found = m_devices.find(device);
    if (result > 0 || found == m_devices.end() || !found->second.restarting)
        return;
    // The restart asked for does not happen: the device stays where it is until one does.
    found->second.restarting = false;
    ++found->second.restartToken;
    tellPendingAfterRestart(device);
    pump(device);
}

void CSaveQueue::onDeviceStatus(long device, int status)
{
    const auto found = m_devices.find(device);
    if (found == m_devices.end())
        return;
    Device& d = found->second;
    if (status == 1) {
        d.online = true;
        d.moved = false;
        if (d.restarting && d.dropped)
            d.restarting = false;
        // Back where it is stored: nothing to look for until it drops again.
        d.looking = false;
        ++d.lookToken;
        pump(device);
        return;
    }
    d.online = false;
    if (d.restarting && !d.dropped) {
        d.dropped = true;
        // Down for the restart: its saves wait for as long as it is looked for.
        armRestartWait(device, m_timings.lookForMs);
    }
    if (d.pending && !d.looking)
        startLooking(device);
    pump(device);
}

void CSaveQueue::onDeviceRemoved(long device, const QString& name)
{
    const auto found = m_devices.find(device);
    if (found == m_devices.end())
        return;
    found->second.pending.reset();
    endWaiting(device, tr("not sent: %1 was removed from the device list").arg(name), KALVO_ERR_NO_DEVICE);
    // An id taken again later starts afresh; a save still with the library is answered
    // as one the queue did not carry.
    m_devices.erase(device);
}

void CSaveQueue::onAccountChanged()
{
    // The devices now are another user's, their ids perhaps the same.
    std::vector<long> ids;
    for (const auto& entry : m_devices)
        ids.push_back(entry.first);
    for (long id : ids) {
        deviceOf(id).pending.reset();
        endWaiting(id, tr("not sent: another user logged in"), KALVO_ERR_NO_DEVICE);
    }
    m_devices.clear();
}

void CSaveQueue::markMoved(long id)
{
    Device& d = deviceOf(id);
    d.online = false;
    d.moved = true;
}

void CSaveQueue::startLooking(long id)
{
    Device& d = deviceOf(id);
    d.looking = true;
    d.lookSince = Now();
    const int token = ++d.lookToken;
    QTimer::singleShot(m_timings.firstLookMs, this, [this, id, token] { look(id, token); });
}

void CSaveQueue::look(long id, int token)
{
    Device& d = deviceOf(id);
    if (!d.looking || d.lookToken != token)
        return;
    if (d.online || !d.pending) {
        d.looking = false;
        return;
    }
    if (!SamePlace(storedDevice(id).place, d.pending->stored)) {
        // Edited meanwhile: the operator's place holds.
        d.pending.reset();
        d.looking = false;
        return;
    }
    if (m_search) {
        // One search at a time.
        QTimer::singleShot(m_timings.searchMs, this, [this, id, token] { look(id, token); });
        return;
    }
    auto found = std::make_shared<std::vector<Kalvo_LanDeviceInfo>>();
    const int waitMs = m_timings.searchMs;
    m_search = QThread::create([found, waitMs] { *found = CGlobalLogic::findLanDevices(waitMs); });
    connect(m_search, &QThread::finished, this, [this, id, token, found] {
        m_search->deleteLater();
        m_search = nullptr;
        onLooked(id, token, *found);
    });
    m_search->start();
}

void CSaveQueue::onLooked(long id, int token, const std::vector<Kalvo_LanDeviceInfo>& found)
{
    Device& d = deviceOf(id);
    if (!d.looking || d.lookToken != token || !d.pending)
        return;
    if (d.online) {
        d.looking = false;
        return;
    }
    const Pending pending = *d.pending;
    const devicemove::Place& to = pending.move.to;
    qCDebug(lcTorvikTrace, "looked for device %ld at %s:%d: %d answers", id, qPrintable(to.address), to.port,
            int(found.size()));
    for (const Kalvo_LanDeviceInfo& answer : found) {
        if (recordtext::Text(answer.IP) != to.address || answer.TcpPort != to.port)
            continue;
        const QString mac = MacKey(recordtext::Text(answer.Mac));
        const QString serial = recordtext::Text(answer.SerialNo);
        const bool same = !mac.isEmpty() && !MacKey(pending.move.mac).isEmpty()
                              ? mac == MacKey(pending.move.mac)
                              : !serial.isEmpty() && serial == storedDevice(id).serial;
        d.pending.reset();
        d.looking = false;
        if (!same) {
            tell(tr("%1 not followed to %2:%3: another device answers there").arg(deviceName(id), to.address).arg(to.port));
            return;
        }
        Outcome outcome;
        tell(follow(id, pending.move, pending.said, outcome));
        pump(id);
        return;
    }
    // Often at first, while the device is likely coming up; seldom after.
    const qint64 since = Now() - d.lookSince;
    if (since >= m_timings.lookForMs) {
        d.looking = false;
        return;
    }
    const int every = since < 60000 ? m_timings.lookEveryMs : 6 * m_timings.lookEveryMs;
    QTimer::singleShot(every, this, [this, id, token] { look(id, token); });
}

QString CSaveQueue::doneText(const Save& save, int result) const
{
    return reasonText(save, CGlobalLogic::errorString(result));
}

QString CSaveQueue::reasonText(const Save& save, const QString& reason) const
{
    const QString words = SaveConfigWords() + QLatin1Char(' ') + reason;
    return save.name.isEmpty() ? words : save.name + QLatin1Char(' ') + words;
}

QString CSaveQueue::named(long device, const QString& text) const
{
    // The device shown needs no name; a save of another one does.
    return device == DeviceConfigContext::deviceId ? text : deviceName(device) + QLatin1String(": ") + text;
}

QString CSaveQueue::deviceName(long device)
{
    const QString name = storedDevice(device).name;
    return name.isEmpty() ? tr("device %1").arg(device) : name;
}

void CSaveQueue::tell(const QString& text)
{
    m_notices.push_back(text);
    showNext();
}

void CSaveQueue::showNext()
{
    while (!m_notices.empty()) {
        const qint64 shown = m_lastShown.isValid() ? m_lastShown.elapsed() : qint64(m_timings.readMs);
        // The same words again hide nothing; other words wait until the last could be read.
        if (shown < m_timings.readMs && m_notices.front() != m_lastNotice) {
            if (!m_noticeTimer) {
                m_noticeTimer = true;
                QTimer::singleShot(int(m_timings.readMs - shown), this, [this] {
                    m_noticeTimer = false;
                    showNext();
                });
            }
            return;
        }
        m_lastNotice = m_notices.front();
        m_notices.pop_front();
        m_lastShown.start();
        FancyMessageBox::showMessage(m_lastNotice);
    }
}

bool CSaveQueue::idle(long device) const
{
    const auto found = m_devices.find(device);
    return found == m_devices.end() || (!found->second.sent && found->second.waiting.empty());
}

void CSaveQueue::forgetMoves()
{
    for (auto& [id, d] : m_devices) {
        d.pending.reset();
        d.looking = false;
        ++d.lookToken;
    }
}
