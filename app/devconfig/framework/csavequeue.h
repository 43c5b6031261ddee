#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "devicemove.h"

struct Kalvo_LanDeviceInfo;
class QThread;

// Every configuration save of a device goes through here, one device at a time: each
// save carries the device it was made for and a record of its own; a device has at most
// one save with the library, the others wait in the order they were made. A save waits
// while its device is offline, while a move has not logged in at its new place and
// while a restart asked for has not come back; every wait and every answer has a
// deadline at which the save ends with a word and the queue goes on. The answer's
// deadline is as long as the library itself waits for the device on that record, and a
// margin, counted from when the library began the save: the library answers each
// device's requests in their order, whatever other devices do, and one begun late
// behind the device's earlier requests has its whole time from then. One that the
// library has not begun when that time from its sending is over is not sent yet. An
// answer that comes after its deadline is still the answer of that save
// (answers are matched in the order the saves were sent, never by age): it is told, and
// followed where it moved the device. A move the device takes only at its next restart
// is followed at that restart, whoever restarts it.
//
// GUI thread only (a LAN search runs on a thread of its own and reports back here).
class CSaveQueue : public QObject
{
    Q_OBJECT
public:
    // Where a save moves a device: the saved device itself, or (own false) the stored
    // devices at `from`, as a recorder moves one of its cameras. A page gives `from` as
    // it knows the place, perhaps the `to` of its earlier save: the queue knows where
    // that earlier save left the device and moves it from there.
    struct Move {
        devicemove::Place from;
        devicemove::Place to;
        QString mac;
        bool own = true;
        // Where the page found a device of no MAC that it moves (own false): its moves
        // are told apart from other devices' by that place.
        devicemove::Place found{};
        bool moves() const { return from.address != to.address || from.port != to.port; }
    };
    // How a save ended: the library's answer, or the queue's reason (answered false)
    // with the result code that stands for it; the stored devices a move followed.
    struct Outcome {
        int result = 0;
        bool answered = false;
        bool late = false;      // answered after its deadline had ended it
        bool replaced = false;  // a later save of the same record took its place
        QList<int32_t> followed;
    };
    struct Save;
    // What a page's save adds to its record (see Save).
    struct Steps {
        std::optional<Move> move;
        std::function<void(Save&)> prepare;
        std::function<void(const Save&, const Outcome&)> ended;
    };
    struct Save {
        long device = 0;
        int channel = 0;
        int type = 0;
        // The save's own: nobody writes it once submitted. Freed (a password record
        // wiped) only once the library, too, has let go of it.
        std::shared_ptr<char[]> record;
        int size = 0;
        QPointer<QObject> owner;  // the page or dialog that made it; its steps run only while it lives
        bool replaceable = false;  // a later save of the owner's record takes its place while it waits
        QString name;             // the save in messages: "TCP/IP", "System"
        std::optional<Move> move;
        // Just before the record goes: the owner may write what has to be current then.
        std::function<void(Save&)> prepare;
        // Its end, in order, answered or not; before the host hands the answer on. An
        // answer after the deadline comes here a second time (late).
        std::function<void(const Save&, const Outcome&)> ended;

        // Kept by the queue: whether an owner was given, and where the move's page said
        // it leaves from.
        bool owned = false;
        devicemove::Place asked;

        void take(Steps steps)
        {
            move = std::move(steps.move);
            prepare = std::move(steps.prepare);
            ended = std::move(steps.ended);
        }
    };
    // The deadlines; tests shorten them.
    struct Timings {
        // A save with the library: the library's own limit for the record and this margin.
        int answerMarginMs = 3000;
        int waitMs = 30000;      // a save waiting for its device
        int firstLookMs = 3000;  // a dropped device with a move pending is looked for after this,
        int lookEveryMs = 5000;  // then again so often in the first minute, six times as seldom after,
        int lookForMs = 600000;  // for so long after it dropped
        int searchMs = 2000;     // the LAN search of one look
        int readMs = 2500;       // a save's message stays readable this long before another replaces it
    };

    static CSaveQueue* instance();
    ~CSaveQueue() override;

    void setTimings(const Timings& timings) { m_timings = timings; }
    Timings timings() const { return m_timings; }
    // How long the library may wait for the device on a save of the type: its adapter's
    // wait for the device's answer (none for a maker whose adapter saves no record).
    static int libraryLimitMs(long device, int type);

    void submit(Save save);
    // A save of a record the caller made for it alone (an operation: a user added, a
    // test mail): it waits its turn like any other, but never replaces one.
    void submit(long device, int channel, int type, std::shared_ptr<char[]> record, int size, QObject* owner);
    // True while the end of a save that the queue tells itself is handed on (to its steps
    // and the host): the pages' own message of that result stays away.
    bool telling() const { return m_telling; }
    // The device whose save's end is handed on now; 0 outside.
    long answering() const { return m_answering; }
    // A save's message: in order, and none hides an earlier one before it could be read.
    void tell(const QString& text);
    // The words of a device's save as the operator reads them: a device not shown is named.
    static QString named(long device, const QString& text);

    // Whether nothing of the device waits or is with the library (tests look).
    bool idle(long device) const;
    // Whether every save's message has shown.
    bool allTold() const { return m_notices.empty(); }
    // Forgets every device's moves pending (a test's fresh start).
    void forgetMoves();

signals:
    // Each save's end, in its device's order, answered or not (then the reason's code),
    // and answers of saves the queue did not carry: the host hands them to the pages. An
    // answer after the deadline comes a second time while its device is shown, told.
    void answered(long device, int channel, int type, int result);
    // A moved device whose stored entry followed it to its new place.
    void followed(long device, const QString& address, int port);
    // A save answered after its deadline "saved, in force after a restart": the host asks
    // whether the device restarts now, as for an answer in time (restartAnswered).
    void restartNeeded(long device, int channel, int type);

public slots:
    // The host's restart question, answered: whether the device restarts now.
    void onRestartAnswered(long device, int channel, int type, bool restarting);

private:
    explicit CSaveQueue(QObject* parent = nullptr);

    enum class Reason { None, Offline, Moved, Restart, Question };
    // A move the device takes at its next restart, or may have taken (no answer in time).
    struct Pending {
        int type = 0;
        Move move;
        QString name;      // the save's name in messages
        int result = 0;    // saved for a restart, or 0: no word whether it took it
        QString subject;   // the moved device (see Left)
        devicemove::Place stored;  // where the device is stored: an edit elsewhere drops the move
    };
    // Where a device's last move asked it to go, and where that move left it.
    struct Left {
        devicemove::Place asked;
        devicemove::Place at;
    };
    // A save handed to the library, until its answer.
    struct Sent {
        Save save;
        int token = 0;
        QString device;        // the device's name when it went
        int waitMs = 0;        // its time with the library: the record's limit and the margin
        bool counted = false;  // its deadline was moved to count from the library's begin
        bool ended = false;    // its deadline ended it: its answer comes late
        bool retired = false;  // its device left the list, or another user logged in: nothing follows
        // Where its move was taken to leave from at its deadline.
        std::optional<devicemove::Place> from;
    };
    struct Device {
        std::deque<Save> waiting;
        // Sent and not answered yet, oldest first: the library answers a device's saves
        // in the order they were sent. Only the last may not have ended yet.
        std::deque<Sent> library;
        bool online = false;
        bool moved = false;      // followed to a new place, not logged in there yet
        bool restarting = false;  // asked to restart, not back yet
        bool dropped = false;     // went down since the restart was asked for
        bool asking = false;      // the restart question is open
        int restartToken = 0;
        int waitToken = 0;
        bool waitArmed = false;
        // By moved device: the device itself (""), or a camera by its MAC.
        std::map<QString, Left> left;
        // Its own moves it may have taken, oldest first: looked for at their places once
        // it is down and not back where it is stored.
        std::deque<Pending> pending;
        int lookToken = 0;
        qint64 lookSince = 0;
        bool looking = false;
        const Sent* inFlight() const
        {
            return library.empty() || library.back().ended ? nullptr : &library.back();
        }
    };
    // What the device list holds of a device; found false when it holds none.
    struct Stored {
        bool found = false;
        QString name;
        devicemove::Place place;
        QString serial;
        bool loggedIn = false;
        int vendor = 0;
    };
    static Stored storedDevice(long device);
    static bool initiallyOnline(long device);

    Device& deviceOf(long id);
    void pump(long id);
    void send(long id, Device& d);
    Reason blocked(const Device& d) const;
    void armWait(long id, Device& d);
    void onWaitOver(long id, int token);
    void onAnswerOver(long id, int token);
    // Ends a save: its owner's step, the host's answer, the message.
    void finish(long id, Save save, Outcome outcome, const QString& text);
    void endWaiting(long id, const QString& reason, int result);
    // Ends the saves with the library with a word; their answers are only awaited.
    void retire(long id, const QString& reason);
    // The device's saves start afresh, those with the library still awaited.
    void startAfresh(long id);
    void onLibraryAnswer(long device, int channel, int type, int result);
    void onLateAnswer(long id, Sent sent, int result);
    // The answer of a save whose device went, or whose user did: told where it says the
    // device took a move, which nothing follows.
    void onRetiredAnswer(const Sent& sent, int result);
    // What an answer says of the save's move: followed where it was taken (the words of
    // that), else kept to be looked for, or dropped where the device refused it.
    QString moveAnswered(long id, Device& d, const Save& save, Outcome& outcome);
    // The save's move leaves from where the device's earlier move left it, when the page
    // gave that move's destination; and where this one leaves it.
    static QString subjectOf(const Move& move);
    // otherwise: where it leaves from when no earlier move of that device says.
    void resolveFrom(Device& d, Save& save, const std::optional<devicemove::Place>& otherwise = {}) const;
    void leave(Device& d, const Save& save, const devicemove::Place& at);
    void keepPending(long id, const Save& save, int result);
    void dropPending(Device& d, const Save& save);
    void dropPendings(Device& d);
    // Whether an answer leaves open if the device took the save.
    static bool unknownFate(int result);
    // A move that the device took: the stored entry follows; `text` tells it (none for a
    // move of other stored devices, whose owner tells), the place's words then added.
    QString follow(long id, const Move& move, const QString& text, Outcome& outcome);
    void onDeviceStatus(long device, int status);
    void onDeviceRemoved(long device, const QString& name);
    void onAccountChanged();
    void onRebootResult(long device, int result);
    void onRebootAsked(long device);
    void armRestartWait(long id, int ms);
    void markMoved(long id);
    void emitAnswered(long id, int channel, int type, int result, bool told);
    // The owner's step of a save's end; told: the queue tells this end itself.
    void runEnded(long id, const Save& save, const Outcome& outcome, bool told);
    QString doneText(const Save& save, int result) const;
    static QString reasonText(const QString& name, const QString& reason);
    QString reasonText(const Save& save, const QString& reason) const { return reasonText(save.name, reason); }
    static QString deviceName(long device);
    // The moves taken for a restart: looked for at the place they name once the device
    // is down and not back where it is stored.
    void startLooking(long id);
    void stopLooking(Device& d);
    void look(long id, int token);
    void onLooked(long id, int token, const std::vector<Kalvo_LanDeviceInfo>& found);
    void lookAgain(long id, int token);
    void stopSearch();
    void tellPendingAfterRestart(long id);
    void showNext();

    Timings m_timings;
    std::map<long, Device> m_devices;
    int m_token = 0;
    bool m_telling = false;
    long m_answering = 0;
    QThread* m_search = nullptr;
    // The messages of save ends not yet shown, and how long the last one has been.
    std::deque<QString> m_notices;
    QString m_lastNotice;
    QElapsedTimer m_lastShown;
    bool m_noticeTimer = false;
};
