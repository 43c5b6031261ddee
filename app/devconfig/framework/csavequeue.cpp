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
        out.vendor = info.Vendor;
    }
    std::fill(std::begin(info.Password), std::end(info.Password), '\0');
    return out;
}

bool CSaveQueue::initiallyOnline(long device)
{
    // Until the library tells of a change: a device it has no record of is let through,
    // so that the library answers for it.
    const Stored stored = storedDevice(device);
    return !stored.found || stored.loggedIn;
}

int CSaveQueue::libraryLimitMs(long device, int type)
{
    // The other makers' adapters take no configuration record: they answer at once.
    const Stored stored = storedDevice(device);
    if (stored.found && stored.vendor != 0)
        return 0;
    return DeviceConfig::SaveWaitOfTypeMs(type);
}

CSaveQueue::Device& CSaveQueue::deviceOf(long id)
{
    const auto found = m_devices.find(id);
    if (found != m_devices.end())
        return found->second;
    Device& d = m_devices[id];
    d.online = initiallyOnline(id);
    return d;
}

void CSaveQueue::submit(Save save)
{
    const long id = save.device;
    Device& d = deviceOf(id);
    save.owned = !save.owner.isNull();
    if (save.move)
        save.asked = save.move->from;
    if (save.replaceable && save.owned) {
        // The same record again, already on its way: its end is this one's too.
        const Save* last = !d.waiting.empty() ? &d.waiting.back() : d.inFlight() ? &d.inFlight()->save : nullptr;
        if (last && !save.prepare && last->owner == save.owner && last->type == save.type
            && last->channel == save.channel && last->size == save.size && last->record && save.record
            && std::memcmp(last->record.get(), save.record.get(), size_t(save.size)) == 0) {
            pump(id);
            return;
        }
        for (Save& waiting : d.waiting) {
            if (waiting.replaceable && waiting.owner == save.owner && waiting.type == save.type
                && waiting.channel == save.channel) {
                // The operator's last word: it goes where the earlier one waited. That
                // one never goes, so a move made from its destination leaves from its start.
                if (save.move && waiting.move && SamePlace(save.asked, waiting.move->to)) {
                    save.asked = waiting.asked;
                    save.move->from = waiting.asked;
                }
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
    if (d.inFlight())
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
    // The library answers this device's saves one after another, each within its own
    // limit; no other device's request comes first. Looked at again once this is over
    // from now: a save begun later has it from its begin.
    const int wait = std::max(0, libraryLimitMs(id, save.type) + m_timings.answerMarginMs);
    const int token = ++m_token;
    Sent sent;
    sent.save = std::move(save);
    sent.waitMs = wait;
    sent.token = token;
    sent.device = deviceName(id);
    d.library.push_back(std::move(sent));
    QTimer::singleShot(wait, this, [this, id, token] { onAnswerOver(id, token); });
}

void CSaveQueue::onAnswerOver(long id, int token)
{
    const auto found = m_devices.find(id);
    if (found == m_devices.end())
        return;
    Device& d = found->second;
    const auto sent = std::find_if(d.library.begin(), d.library.end(),
                                   [token](const Sent& s) { return s.token == token && !s.ended; });
    if (sent == d.library.end())
        return;
    CGlobalLogic* logic = CGlobalLogic::current();
    if (logic && !sent->counted) {
        const qint64 begun = logic->saveBegunMs(int32_t(id), sent->save.channel, sent->save.type);
        if (begun >= 0 && begun < sent->waitMs) {
            sent->counted = true;
            QTimer::singleShot(int(sent->waitMs - begun), this, [this, id, token] { onAnswerOver(id, token); });
            return;
        }
        // Still behind the device's earlier requests: its limit has not begun to count.
        if (begun < 0 && d.online && !d.moved && !logic->saveBegun(int32_t(id), sent->save.channel, sent->save.type)) {
            QTimer::singleShot(int(sent->waitMs), this, [this, id, token] { onAnswerOver(id, token); });
            return;
        }
    }
    sent->ended = true;
    // The entry keeps the record until the library lets go of it; its answer may still
    // come, before any later save's: it is told then, and a move it made is followed.
    Save save = sent->save;
    resolveFrom(d, save);
    if (save.move) {
        // Its late answer leaves from here too, unless an earlier save's answer says by
        // then where the device went: the entry left here may be a later save's by then.
        sent->from = save.move->from;
        leave(d, save, save.move->from);
        if (save.move->own && save.move->moves())
            keepPending(id, save, 0);
    }
    // Begun by the library, or still waiting behind the device's earlier requests, to go
    // once they are answered.
    const bool reached = !logic || logic->saveBegun(int32_t(id), save.channel, save.type);
    Outcome outcome;
    outcome.result = KALVO_ERR_TIMEOUT;
    const QString text = reached ? reasonText(save, tr("timed out: %1 did not answer").arg(deviceName(id)))
                                 : reasonText(save, tr("not sent yet: %1 is still answering earlier requests")
                                                        .arg(deviceName(id)));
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

void CSaveQueue::retire(long id, const QString& reason)
{
    Device& d = deviceOf(id);
    std::vector<Save> ending;
    for (Sent& sent : d.library) {
        // A late one was told at its deadline already.
        if (!sent.ended)
            ending.push_back(sent.save);
        sent.ended = true;
        sent.retired = true;
    }
    for (Save& save : ending) {
        Outcome outcome;
        outcome.result = KALVO_ERR_NO_DEVICE;
        const QString text = reasonText(save, reason);
        finish(id, std::move(save), outcome, text);
    }
}

void CSaveQueue::startAfresh(long id)
{
    // A device of that id later on is another one; the library still answers what it
    // was sent, in its order, and each answer is taken as that save's.
    Device& d = deviceOf(id);
    Device fresh;
    fresh.library = std::move(d.library);
    fresh.online = initiallyOnline(id);
    // Timers armed for the old one find their tokens taken.
    fresh.waitToken = d.waitToken + 1;
    fresh.restartToken = d.restartToken + 1;
    fresh.lookToken = d.lookToken + 1;
    d = std::move(fresh);
}

void CSaveQueue::emitAnswered(long id, int channel, int type, int result, bool told)
{
    const bool telling = std::exchange(m_telling, told);
    const long answering = std::exchange(m_answering, id);
    emit answered(id, channel, type, result);
    m_telling = telling;
    m_answering = answering;
}

void CSaveQueue::runEnded(long id, const Save& save, const Outcome& outcome, bool told)
{
    if (!save.ended || (save.owned && !save.owner))
        return;
    const bool telling = std::exchange(m_telling, told);
    const long answering = std::exchange(m_answering, id);
    save.ended(save, outcome);
    m_telling = telling;
    m_answering = answering;
}

void CSaveQueue::finish(long id, Save save, Outcome outcome, const QString& text)
{
    runEnded(id, save, outcome, !text.isEmpty());
    emitAnswered(id, save.channel, save.type, outcome.result, !text.isEmpty());
    if (!text.isEmpty())
        tell(text);
}

QString CSaveQueue::subjectOf(const Move& move)
{
    if (move.own)
        return QStringLiteral("device");
    const QString mac = MacKey(move.mac);
    if (!mac.isEmpty() || move.found.address.isEmpty())
        return mac;
    return QStringLiteral("@%1:%2").arg(move.found.address).arg(move.found.port);
}

void CSaveQueue::resolveFrom(Device& d, Save& save, const std::optional<devicemove::Place>& otherwise) const
{
    if (!save.move)
        return;
    save.move->from = otherwise.value_or(save.asked);
    const QString subject = subjectOf(*save.move);
    const auto it = subject.isEmpty() ? d.left.end() : d.left.find(subject);
    if (it != d.left.end() && SamePlace(it->second.asked, save.asked))
        save.move->from = it->second.at;
}

void CSaveQueue::leave(Device& d, const Save& save, const devicemove::Place& at)
{
    const QString subject = subjectOf(*save.move);
    if (!subject.isEmpty())
        d.left[subject] = Left{save.move->to, at};
}

void CSaveQueue::keepPending(long id, const Save& save, int result)
{
    Device& d = deviceOf(id);
    if (result == KALVO_REBOOT_NEEDED) {
        // The device holds this record now: its next restart takes this place.
        d.pending.clear();
    } else {
        dropPending(d, save);
    }
    // A move kept while the entry stood elsewhere was edited past: the operator's place holds.
    const devicemove::Place stored = storedDevice(id).place;
    d.pending.erase(std::remove_if(d.pending.begin(), d.pending.end(),
                                   [&](const Pending& p) { return !SamePlace(p.stored, stored); }),
                    d.pending.end());
    d.pending.push_back(Pending{save.type, *save.move, save.name, result, subjectOf(*save.move), stored});
}

void CSaveQueue::dropPending(Device& d, const Save& save)
{
    const auto same = [&](const Pending& p) { return p.type == save.type && SamePlace(p.move.to, save.move->to); };
    d.pending.erase(std::remove_if(d.pending.begin(), d.pending.end(), same), d.pending.end());
    if (d.pending.empty())
        stopLooking(d);
}

void CSaveQueue::dropPendings(Device& d)
{
    d.pending.clear();
    stopLooking(d);
}

bool CSaveQueue::unknownFate(int result)
{
    // No answer, the link lost during the exchange, or no word of what went wrong.
    return result == KALVO_ERR_TIMEOUT || result == KALVO_ERR_OFFLINE || result == 0;
}

QString CSaveQueue::follow(long id, const Move& move, const QString& text, Outcome& outcome)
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
    QString words = text;
    const int32_t edited = devicemove::Follow(int32_t(id), move.from, move.to, move.mac);
    if (edited < 0) {
        // The device moved, but its stored entry did not follow: the operator has to edit it.
        words += QLatin1String(", ") + CGlobalLogic::errorString(edited);
    } else if (edited > 0) {
        // Only an edited entry logs in anew; one reached another way keeps its link.
        outcome.followed << int32_t(id);
        markMoved(id);
        emit followed(id, move.to.address, move.to.port);
    }
    return words;
}

void CSaveQueue::onLibraryAnswer(long device, int channel, int type, int result)
{
    const auto found = m_devices.find(device);
    // The answer of the device's oldest save with the library, or of none the queue sent.
    if (found == m_devices.end() || found->second.library.empty()
        || found->second.library.front().save.type != type || found->second.library.front().save.channel != channel) {
        emitAnswered(device, channel, type, result, false);
        return;
    }
    Device& d = found->second;
    Sent sent = std::move(d.library.front());
    d.library.pop_front();
    if (sent.retired) {
        onRetiredAnswer(sent, result);
        return;
    }
    if (sent.ended) {
        onLateAnswer(device, std::move(sent), result);
        return;
    }
    Save save = std::move(sent.save);
    resolveFrom(d, save);
    const bool ownMove = save.move && save.move->own && save.move->moves();
    if (result == KALVO_ERR_OFFLINE) {
        // Not logged in by the library's account: it waits for the device. Lost while it
        // went, a move may have reached the device: looked for there when it drops.
        if (ownMove)
            keepPending(device, save, 0);
        d.online = false;
        d.waiting.push_front(std::move(save));
        pump(device);
        return;
    }
    Outcome outcome;
    outcome.result = result;
    outcome.answered = true;
    QString text = moveAnswered(device, d, save, outcome);
    if (result == KALVO_OK && save.move && save.move->moves()) {
        // Told by the follow.
    } else if (result == KALVO_ERR_TIMEOUT) {
        text = reasonText(save, tr("timed out: %1 did not answer").arg(deviceName(device)));
    } else if (result == KALVO_REBOOT_NEEDED) {
        // The host asks whether the device restarts now (onRestartAnswered); no save of
        // the device goes meanwhile.
        d.asking = type != ConfigType::kConfigFile;
    } else if (save.move && save.move->own) {
        text = named(device, doneText(save, result));
    }
    finish(device, std::move(save), outcome, text);
    deviceOf(device).asking = false;
    pump(device);
}

QString CSaveQueue::moveAnswered(long id, Device& d, const Save& save, Outcome& outcome)
{
    if (!save.move)
        return QString();
    const int result = outcome.result;
    const bool own = save.move->own && save.move->moves();
    if (result == KALVO_OK && save.move->moves()) {
        // Where it is now, whatever earlier moves were thought to have done.
        if (save.move->own)
            dropPendings(d);
        leave(d, save, save.move->to);
        const QString text = follow(
            id, *save.move, doneText(save, result) + QLatin1String(". ") + devicemove::PlaceText(save.move->to), outcome);
        return text.isEmpty() ? text : named(id, text);
    }
    leave(d, save, save.move->from);
    if (own && result == KALVO_REBOOT_NEEDED)
        keepPending(id, save, result);
    else if (own && unknownFate(result))
        keepPending(id, save, 0);  // the device may have taken it: the answer did not say
    else if (own)
        dropPending(d, save);  // the device said no
    return QString();
}

void CSaveQueue::onRetiredAnswer(const Sent& sent, int result)
{
    // Its end was told when it went. Where the device took a move, the operator learns
    // where it is; the entry it had is gone or another user's, and is not written.
    const Save& save = sent.save;
    if (!save.move || !save.move->moves())
        return;
    const devicemove::Place& to = save.move->to;
    QString words;
    if (result == KALVO_OK && save.move->own)
        words = tr("answered: %1 took the change and is now at %2:%3; its stored entry was not changed");
    else if (result == KALVO_OK)
        words = tr("answered: %1 took the change, and the device it moved is now at %2:%3; its stored entry was not "
                   "changed");
    else if (result == KALVO_REBOOT_NEEDED && save.move->own)
        words = tr("answered: %1 took the change and is at %2:%3 after its restart; its stored entry was not changed");
    else
        return;
    tell(reasonText(save, words.arg(sent.device, to.address).arg(to.port)));
}

void CSaveQueue::onLateAnswer(long id, Sent sent, int result)
{
    // Already told as unanswered, and its page told so: what the device did now.
    Device& d = deviceOf(id);
    Save save = std::move(sent.save);
    resolveFrom(d, save, sent.from);
    Outcome outcome;
    outcome.result = result;
    outcome.answered = true;
    outcome.late = true;
    QString text = moveAnswered(id, d, save, outcome);
    // Taken for the next restart: the operator is asked whether it restarts now, and a
    // move is followed there.
    const bool ask = result == KALVO_REBOOT_NEEDED;
    if (text.isEmpty() && !(result == KALVO_OK && save.move && save.move->moves()) && (!save.move || save.move->own))
        text = named(id, reasonText(save, tr("answered late: %1").arg(CGlobalLogic::errorString(result))));
    runEnded(id, save, outcome, !text.isEmpty());
    // The pages of the device shown hear it as an answer in time, in the queue's words. A
    // user operation's dialog would take it as the answer of the operation it waits for
    // now, and a restart is asked for below.
    const bool userOperation = save.type >= ConfigType::kAddUser && save.type <= ConfigType::kDeleteGroup;
    // A later save of the same record is the one the page waits for now: an earlier one's
    // answer would read as its.
    const auto sameRecord = [&](const Save& other) { return other.type == save.type && other.channel == save.channel; };
    const bool later = std::any_of(d.library.begin(), d.library.end(), [&](const Sent& s) { return sameRecord(s.save); })
                       || std::any_of(d.waiting.begin(), d.waiting.end(), sameRecord);
    if (id == DeviceConfigContext::deviceId && !ask && !userOperation && !later)
        emitAnswered(id, save.channel, save.type, result, true);
    if (!text.isEmpty())
        tell(text);
    if (ask) {
        deviceOf(id).asking = true;
        emit restartNeeded(id, save.channel, save.type);
        deviceOf(id).asking = false;
    }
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
    const auto restart = std::find_if(d.pending.rbegin(), d.pending.rend(),
                                      [](const Pending& p) { return p.result == KALVO_REBOOT_NEEDED; });
    if (restart == d.pending.rend())
        return;
    const devicemove::Place& to = restart->move.to;
    tell(named(id, reasonText(restart->name, CGlobalLogic::errorString(restart->result)) + QLatin1String(". ")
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
        stopLooking(d);
        pump(device);
        return;
    }
    d.online = false;
    if (d.restarting && !d.dropped) {
        d.dropped = true;
        // Down for the restart: its saves wait for as long as it is looked for.
        armRestartWait(device, m_timings.lookForMs);
    }
    if (!d.pending.empty() && !d.looking)
        startLooking(device);
    pump(device);
}

void CSaveQueue::onDeviceRemoved(long device, const QString& name)
{
    const auto found = m_devices.find(device);
    if (found == m_devices.end())
        return;
    dropPendings(found->second);
    endWaiting(device, tr("not sent: %1 was removed from the device list").arg(name), KALVO_ERR_NO_DEVICE);
    retire(device, tr("sent, but %1 was removed from the device list before it answered").arg(name));
    startAfresh(device);
}

void CSaveQueue::onAccountChanged()
{
    // The devices now are another user's, their ids perhaps the same.
    std::vector<long> ids;
    for (const auto& entry : m_devices)
        ids.push_back(entry.first);
    for (long id : ids) {
        dropPendings(deviceOf(id));
        endWaiting(id, tr("not sent: another user logged in"), KALVO_ERR_NO_DEVICE);
        retire(id, tr("sent, but another user logged in before it was answered"));
        startAfresh(id);
    }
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

void CSaveQueue::stopLooking(Device& d)
{
    d.looking = false;
    ++d.lookToken;
}

void CSaveQueue::look(long id, int token)
{
    Device& d = deviceOf(id);
    if (!d.looking || d.lookToken != token)
        return;
    if (d.online || d.pending.empty()) {
        d.looking = false;
        return;
    }
    if (!SamePlace(storedDevice(id).place, d.pending.back().stored)) {
        // Edited meanwhile: the operator's place holds.
        d.pending.clear();
        d.left.clear();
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
    if (!d.looking || d.lookToken != token || d.pending.empty())
        return;
    if (d.online) {
        d.looking = false;
        return;
    }
    if (!SamePlace(storedDevice(id).place, d.pending.back().stored)) {
        // Edited while it was looked for: the operator's place holds.
        d.pending.clear();
        d.left.clear();
        d.looking = false;
        return;
    }
    qCDebug(lcTorvikTrace, "looked for device %ld at %d places: %d answers", id, int(d.pending.size()), int(found.size()));
    // The latest move first: a device that took it is there, whatever it took before.
    for (auto p = d.pending.rbegin(); p != d.pending.rend(); ++p) {
        const Pending pending = *p;
        const devicemove::Place& to = pending.move.to;
        for (const Kalvo_LanDeviceInfo& answer : found) {
            if (recordtext::Text(answer.IP) != to.address || answer.TcpPort != to.port)
                continue;
            const QString mac = MacKey(recordtext::Text(answer.Mac));
            const QString serial = recordtext::Text(answer.SerialNo);
            const bool same = !mac.isEmpty() && !MacKey(pending.move.mac).isEmpty()
                                  ? mac == MacKey(pending.move.mac)
                                  : !serial.isEmpty() && serial == storedDevice(id).serial;
            if (!same) {
                // Not this one's place: the others are still looked for.
                tell(tr("%1 not followed to %2:%3: another device answers there")
                         .arg(deviceName(id), to.address)
                         .arg(to.port));
                d.pending.erase(std::next(p).base());
                if (d.pending.empty()) {
                    d.looking = false;
                    return;
                }
                lookAgain(id, token);
                return;
            }
            // This move and the earlier ones are done with; a later one the device may
            // still take (it went before the device moved) is looked for when it drops again.
            d.pending.erase(d.pending.begin(), p.base());
            d.looking = false;
            Outcome outcome;
            const QString text =
                pending.result == KALVO_REBOOT_NEEDED
                    ? named(id, reasonText(pending.name, CGlobalLogic::errorString(pending.result)) + QLatin1String(". ")
                                    + devicemove::PlaceText(to))
                    : reasonText(pending.name, tr("no answer in time; %1 took the change and is now at %2:%3")
                                                   .arg(deviceName(id), to.address)
                                                   .arg(to.port));
            // A save its page made from the place this move asked for leaves from there.
            d.left[pending.subject] = Left{to, to};
            // Found there by its own MAC: the stored entry follows from where an earlier
            // follow left it, not from where this move was sent.
            Move found = pending.move;
            found.from = pending.stored;
            tell(follow(id, found, text, outcome));
            // The stored place the moves still looked for start from is the one just followed.
            const devicemove::Place stored = storedDevice(id).place;
            for (Pending& later : d.pending)
                later.stored = stored;
            // That move waiting to go again (its link was lost while it went) has gone.
            std::deque<Save> taken;
            for (auto w = d.waiting.begin(); w != d.waiting.end();) {
                if (w->type == pending.type && w->move && w->move->own && SamePlace(w->move->to, to)) {
                    taken.push_back(std::move(*w));
                    w = d.waiting.erase(w);
                } else {
                    ++w;
                }
            }
            for (Save& save : taken) {
                Outcome done = outcome;
                done.result = KALVO_OK;
                done.answered = true;
                done.late = true;
                finish(id, std::move(save), done, QString());
            }
            pump(id);
            return;
        }
    }
    lookAgain(id, token);
}

void CSaveQueue::lookAgain(long id, int token)
{
    // Often at first, while the device is likely coming up; seldom after.
    Device& d = deviceOf(id);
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

QString CSaveQueue::reasonText(const QString& name, const QString& reason)
{
    const QString words = SaveConfigWords() + QLatin1Char(' ') + reason;
    return name.isEmpty() ? words : name + QLatin1Char(' ') + words;
}

QString CSaveQueue::named(long device, const QString& text)
{
    // The device shown needs no name; a save of another one does.
    return device <= 0 || device == DeviceConfigContext::deviceId ? text
                                                                  : deviceName(device) + QLatin1String(": ") + text;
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
    return found == m_devices.end() || (found->second.library.empty() && found->second.waiting.empty());
}

void CSaveQueue::forgetMoves()
{
    for (auto& [id, d] : m_devices) {
        d.left.clear();
        dropPendings(d);
    }
}
