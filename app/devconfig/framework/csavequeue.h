#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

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
// deadline at which the save ends with a word and the queue goes on (an answer that
// comes after its deadline is still followed where it moved the device). A move the
// device takes only at its next restart is followed at that restart, whoever restarts it.
//
// GUI thread only (a LAN search runs on a thread of its own and reports back here).
class CSaveQueue : public QObject
{
    Q_OBJECT
public:
    // Where a save moves a device: the saved device itself, or (own false) the stored
    // devices at `from`, as a recorder moves one of its cameras.
    struct Move {
        devicemove::Place from;
        devicemove::Place to;
        QString mac;
        bool own = true;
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
        std::shared_ptr<char[]> record;  // the save's own: nobody writes it once submitted
        int size = 0;
        QPointer<QObject> owner;  // the page or dialog that made it; its steps run only while it lives
        bool replaceable = false;  // a later save of the owner's record takes its place while it waits
        QString name;             // the save in messages: "TCP/IP", "System"
        std::optional<Move> move;
        // Just before the record goes: the owner may write what has to be current then.
        std::function<void(Save&)> prepare;
        // Its end, in order, answered or not; before the host hands the answer on.
        std::function<void(const Save&, const Outcome&)> ended;

        // Kept by the queue: whether an owner was given, and how many follows of its
        // device had been when it was made.
        bool owned = false;
        int follows = 0;

        void take(Steps steps)
        {
            move = std::move(steps.move);
            prepare = std::move(steps.prepare);
            ended = std::move(steps.ended);
        }
    };
    // The deadlines; tests shorten them.
    struct Timings {
        // A save with the library: the device's longest wait for a save (15 s) and a margin
        // for requests of other devices the library's one configuration thread serves first;
        // a disk operation waits as long as the device may take for it.
        int answerMs = 45000;
        int diskAnswerMs = 330000;
        int waitMs = 30000;      // a save waiting for its device
        int firstLookMs = 3000;  // a dropped device with a move pending is looked for after this,
        int lookEveryMs = 5000;  // then again so often in the first minute, six times as seldom after,
        int lookForMs = 600000;  // for so long after it dropped
        int searchMs = 2000;     // the LAN search of one look
        int readMs = 2500;       // a save's message stays readable this long before another replaces it
        int lateForMs = 600000;  // an answer later than this after its deadline is no longer awaited
    };

    static CSaveQueue* instance();
    ~CSaveQueue() override;

    void setTimings(const Timings& timings) { m_timings = timings; }
    Timings timings() const { return m_timings; }

    void submit(Save save);
    // A save of a record the caller made for it alone (an operation: a user added, a
    // test mail): it waits its turn like any other, but never replaces one.
    void submit(long device, int channel, int type, std::shared_ptr<char[]> record, int size, QObject* owner);
    // True while the end of a save that the queue tells itself is handed on: the pages'
    // own toast of that result stays away.
    bool telling() const { return m_telling; }
    // A save's message: in order, and none hides an earlier one before it could be read.
    void tell(const QString& text);

    // Whether nothing of the device waits or is with the library (tests look).
    bool idle(long device) const;
    // Forgets every device's moves pending (a test's fresh start).
    void forgetMoves();

signals:
    // Each save's end, in its device's order, answered or not (then the reason's code),
    // and answers of saves the queue did not carry: the host hands them to the pages.
    void answered(long device, int channel, int type, int result);
    // A moved device whose stored entry followed it to its new place.
    void followed(long device, const QString& address, int port);

public slots:
    // The host's restart question, answered: whether the device restarts now.
    void onRestartAnswered(long device, int channel, int type, bool restarting);

private:
    explicit CSaveQueue(QObject* parent = nullptr);

    enum class Reason { None, Offline, Moved, Restart, Question };
    // A move the device takes at its next restart, or may have taken (a late answer).
    struct Pending {
        int type = 0;
        Move move;
        QString said;  // the save's result in words, for the message of the follow
        devicemove::Place stored;  // where the device is stored: an edit elsewhere drops the move
    };
    struct Device {
        std::deque<Save> waiting;
        std::optional<Save> sent;
        int sentToken = 0;
        // Saves the deadline ended while the library still had them, oldest first: the
        // library answers a device's saves in the order they were sent.
        struct Late {
            Save save;
            qint64 until = 0;
        };
        std::deque<Late> late;
        bool online = false;
        bool moved = false;      // followed to a new place, not logged in there yet
        bool restarting = false;  // asked to restart, not back yet
        bool dropped = false;     // went down since the restart was asked for
        bool asking = false;      // the restart question is open
        int restartToken = 0;
        int waitToken = 0;
        bool waitArmed = false;
        // Where the queue's last follow put the device, and how many follows there were:
        // a save made before a follow moves from that place.
        devicemove::Place place;
        int follows = 0;
        std::optional<Pending> pending;
        int lookToken = 0;
        qint64 lookSince = 0;
        bool looking = false;
    };
    // What the device list holds of a device; found false when it holds none.
    struct Stored {
        bool found = false;
        QString name;
        devicemove::Place place;
        QString serial;
        bool loggedIn = false;
    };
    static Stored storedDevice(long device);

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
    void onLibraryAnswer(long device, int channel, int type, int result);
    // A move that the device took: the stored entry follows; the words of it, beginning
    // with `said` (none for a move of other stored devices, whose owner tells).
    QString follow(long id, const Move& move, const QString& said, Outcome& outcome);
    void onLateAnswer(long id, Save save, int result);
    void onDeviceStatus(long device, int status);
    void onDeviceRemoved(long device, const QString& name);
    void onAccountChanged();
    void onRebootResult(long device, int result);
    void onRebootAsked(long device);
    void armRestartWait(long id, int ms);
    void markMoved(long id);
    QString doneText(const Save& save, int result) const;
    QString reasonText(const Save& save, const QString& reason) const;
    QString named(long device, const QString& text) const;
    static QString deviceName(long device);
    // The moves taken for a restart: looked for at the place they name once the device
    // is down and not back where it is stored.
    void startLooking(long id);
    void look(long id, int token);
    void onLooked(long id, int token, const std::vector<Kalvo_LanDeviceInfo>& found);
    void stopSearch();
    void tellPendingAfterRestart(long id);
    void showNext();

    Timings m_timings;
    std::map<long, Device> m_devices;
    int m_token = 0;
    bool m_telling = false;
    QThread* m_search = nullptr;
    // The messages of save ends not yet shown, and how long the last one has been.
    std::deque<QString> m_notices;
    QString m_lastNotice;
    QElapsedTimer m_lastShown;
    bool m_noticeTimer = false;
};
