// The device library's recording calls against an in-process simulator: search pages,
// playback with its control, downloads by name and by time, and hostile answers.
#include "cdevsim.h"
#include "dusker.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

// One progress call. The total is in kilobytes, rounded up, and a done value of -1 marks the end
// of the transfer.
struct SProgress {
    Dusker_Handle handle;
    int32_t total;
    int32_t done;
};

// What the transfer callbacks saw; filled on the library's reader threads.
struct STransferSeen {
    QMutex lock;
    QList<QPair<Dusker_Handle, QByteArray>> frames;
    QList<SProgress> progress;
    // The handle whose callbacks should have ended, and whether one came after all. Both are
    // atomic because the callbacks use them before taking the lock.
    std::atomic<Dusker_Handle> stopped{0};
    std::atomic<bool> late{false};

    // Also sets the stopped handle back to 0, which no running transfer has, so a callback cannot
    // match it by chance.
    void Clear()
    {
        QMutexLocker g(&lock);
        frames.clear();
        progress.clear();
        stopped = 0;
        late = false;
    }
    // Counts by handle, because transfers that run side by side write into the same lists.
    int Frames(Dusker_Handle h)
    {
        QMutexLocker g(&lock);
        return int(std::count_if(frames.cbegin(), frames.cend(), [&](const auto& f) { return f.first == h; }));
    }
    QList<SProgress> Progress(Dusker_Handle h)
    {
        QMutexLocker g(&lock);
        QList<SProgress> out;
        for (const SProgress& p : progress) {
            if (p.handle == h)
                out.append(p);
        }
        return out;
    }
    // Takes no lock of its own: Progress() locks and returns a copy, and the mutex cannot be
    // locked twice by one thread. No report yet means not ended.
    bool Ended(Dusker_Handle h)
    {
        const QList<SProgress> p = Progress(h);
        return !p.isEmpty() && p.last().done == -1;
    }
    QList<QByteArray> FramesOf(Dusker_Handle h)
    {
        QMutexLocker g(&lock);
        QList<QByteArray> out;
        for (const auto& f : frames) {
            if (f.first == h)
                out.append(f.second);
        }
        return out;
    }
};

STransferSeen g_seen;

// Notes a frame on a library thread. QByteArray copies the bytes, so the library's buffer is
// needed only during the call.
void OnData(Dusker_Handle handle, int32_t, unsigned char* data, int32_t length, void* user)
{
    auto* seen = static_cast<STransferSeen*>(user);
    if (seen->stopped == handle)
        seen->late = true;
    QMutexLocker g(&seen->lock);
    seen->frames.append({handle, QByteArray(reinterpret_cast<const char*>(data), length)});
}

void OnPosition(Dusker_Handle handle, int32_t total, int32_t done, void* user)
{
    auto* seen = static_cast<STransferSeen*>(user);
    if (seen->stopped == handle)
        seen->late = true;
    QMutexLocker g(&seen->lock);
    seen->progress.append({handle, total, done});
}

// Puts the number together byte by byte, so the result does not depend on the host's byte order.
// The cast to uint8_t keeps a byte such as 0xFC from being extended with its sign and filling the
// upper bits. The offset must leave four bytes.
uint32_t Le32(const QByteArray& b, int offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(b[offset + i])) << (8 * i);
    return v;
}

// Time stamp of a key frame's private header.
QDateTime KeyTime(const QByteArray& frame)
{
    // The word at byte 8 packs the time: 6 bits of year since 2000, 4 of month, 5 of day, 5 of
    // hour, 6 of minute and 6 of second. 1616807813 gives 24, 1, 15, 8, 30, 5, that is 2024-01-15
    // 08:30:05. The result is local time.
    const uint32_t s = Le32(frame, 8);
    return QDateTime(QDate(int(s >> 26) + 2000, int((s >> 22) & 15), int((s >> 17) & 31)),
                     QTime(int((s >> 12) & 31), int((s >> 6) & 63), int(s & 63)));
}

// A key frame begins with the bytes 00 00 01 FC. The length is tested first, so that neither this
// read nor the one in KeyTime() goes past a short frame.
bool IsKey(const QByteArray& frame)
{
    return frame.size() >= 16 && Le32(frame, 0) == 0xFC010000u;
}

// Keeps whole seconds only; milliseconds are dropped.
Dusker_SimpleTime Simple(const QDateTime& t)
{
    return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()};
}

// The weekday and the milliseconds of the library's time are ignored. The result is local time,
// the same as in Simple(), so a time goes there and back unchanged.
QDateTime FromDusker(const Dusker_Time& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

// Reads the file as a stream, so a large recording is not held in memory. A file that cannot be
// opened gives an empty array, which matches no digest.
QByteArray Md5Hex(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&f);
    return hash.result().toHex();
}

// The "FILE start end bytes type name" lines of the catalogue.
struct SCatalogued {
    // Start and end are seconds since the epoch, and bytes is the exact size, while the library's
    // own records count in kilobytes.
    qint64 start = 0, end = 0, bytes = 0;
    int type = 0;
    QByteArray name;
};

}  // namespace

// The simulator's catalogue and digests are the truth that the library's answers are measured
// against. One simulator serves the whole class, but each test makes its own login and its own
// device settings.
class TstDuskerRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void searchPagesAtSixtyFour();
    void searchFillsRecordsLikeTheCatalogue();
    void searchFailures_data();
    void searchFailures();
    void hostileSearchAnswers();
    void downloadByNameEqualsRecording();
    void downloadByTimeNamedByDevice();
    void hostileDownloadNameIsRefused();
    void badTotalsReachTheCallback();
    void playbackControlAndEnd();
    void seekLandsOnKeyFrameOfTheNewPlace();
    void noCallbackAfterStop();

private:
    Dusker_Handle Login();
    QList<SCatalogued> Catalogue(int channel);
    Dusker_FileData FileRecord(const SCatalogued& c, int channel);
    void Control(const QString& line) { QCOMPARE(m_sim.Control(line).value(0), QStringLiteral("OK")); }

    QTemporaryDir m_home;
    CDevSim m_sim;
    // The day whose recordings the tests use, fixed once so that searches and catalogue agree.
    QDate m_day;
    // The logins made by the running test. cleanup() ends them even if the test returned early at
    // a failed check.
    QList<Dusker_Handle> m_logins;
};

void TstDuskerRecords::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("TORVIK_HOME", m_home.path().toUtf8());
    CSimFleet fleet;
    fleet.searchPort = 0;
    SSimDeviceConfig recorder;
    recorder.id = "rec";
    recorder.users = {{"admin", "good"}};
    recorder.analog = 2;
    recorder.recordDays = 2;
    // 150 recordings of 4 seconds per channel make more than two search pages of 64. The five
    // marks are given out in turn, so recording 6 has the same mark as recording 1.
    recorder.recordFiles = 150;
    recorder.recordSeconds = 4;
    recorder.recordMarks = {"R", "MA", "H", "A", ""};
    fleet.devices = {recorder};
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(Dusker_Init(nullptr, nullptr));
    // Yesterday is a finished day, and two recorded days reach back to it.
    m_day = QDate::currentDate().addDays(-1);
}

void TstDuskerRecords::cleanupTestCase()
{
    QVERIFY(Dusker_Cleanup());
    m_sim.Stop();
}

void TstDuskerRecords::init()
{
    g_seen.Clear();
}

// Ends the logins before the restart. That restart is the only command sent between tests, so
// nothing else here would undo a MALFORM or RATE setting. Its reply is not checked.
void TstDuskerRecords::cleanup()
{
    for (Dusker_Handle login : m_logins)
        Dusker_Logout(login);
    m_logins.clear();
    m_sim.Control("RESTART rec");
}

Dusker_Handle TstDuskerRecords::Login()
{
    Dusker_DeviceInfo info{};
    int32_t error = 0;
    const QByteArray address = m_sim.DeviceAddress(0).toUtf8();
    const Dusker_Handle login = Dusker_Login(address.constData(), m_sim.DevicePort(0), "admin", "good", &info, &error, 0);
    // A failed login is not kept, so cleanup() does not log out an invalid handle.
    if (login > 0)
        m_logins.append(login);
    return login;
}

// Asks the simulator for one channel's recordings of the chosen day and keeps their order, which
// the tests use to pick neighbours by index.
QList<SCatalogued> TstDuskerRecords::Catalogue(int channel)
{
    QList<SCatalogued> out;
    for (const QString& line : m_sim.Control(QStringLiteral("CATALOG rec %1 %2").arg(channel).arg(m_day.toString("yyyy-MM-dd")))) {
        const QStringList w = line.split(' ');
        // Other lines of the reply, such as the status, are skipped. The split at spaces relies on
        // names that contain none.
        if (w.size() == 6 && w[0] == "FILE")
            out.append({w[1].toLongLong(), w[2].toLongLong(), w[3].toLongLong(), w[4].toInt(), w[5].toLatin1()});
    }
    return out;
}

// Builds the record that a search would have returned, so that download and playback tests need no
// search of their own.
Dusker_FileData TstDuskerRecords::FileRecord(const SCatalogued& c, int channel)
{
    Dusker_FileData file{};
    file.channel = channel;
    // Rounds up to whole kilobytes: 1024 bytes give 1 and 1025 give 2.
    file.size = int32_t((c.bytes + 1023) / 1024);
    // Copies without the ending zero, which the zeroed record supplies as long as the name is
    // shorter than its field.
    memcpy(file.fileName, c.name.constData(), size_t(c.name.size()));
    const QDateTime b = QDateTime::fromSecsSinceEpoch(c.start), e = QDateTime::fromSecsSinceEpoch(c.end);
    file.begin = {b.date().year(), b.date().month(), b.date().day(), 0, b.time().hour(), b.time().minute(), b.time().second(), 0};
    file.end = {e.date().year(), e.date().month(), e.date().day(), 0, e.time().hour(), e.time().minute(), e.time().second(), 0};
    return file;
}

void TstDuskerRecords::searchPagesAtSixtyFour()
{
    const Dusker_Handle login = Login();
    QVERIFY(login > 0);
    const QList<SCatalogued> catalogue = Catalogue(1);
    QCOMPARE(catalogue.size(), 150);

    // A day in pages of 64, each next request from the end of the page's last record.
    Dusker_FindInfo find{};
    find.channel = 1;
    find.begin = Simple(QDateTime(m_day, QTime(0, 0)));
    find.end = Simple(QDateTime(m_day.addDays(1), QTime(0, 0)));
    // Room for 512 records, so that a page of 64 is the protocol's limit and not the buffer's.
    std::vector<Dusker_FileData> buffer(512);
    QList<int> pages;
    QList<QByteArray> names;
    // Three requests are enough for 150 recordings; the limit of five keeps a search that makes no
    // progress from looping for ever.
    for (int request = 0; request < 5; ++request) {
        int32_t found = -1;
        QCOMPARE(Dusker_FindFile(login, &find, buffer.data(), int32_t(buffer.size() * sizeof(Dusker_FileData)), &found, 5000), 1);
        pages.append(found);
        for (int i = 0; i < found; ++i)
            names.append(QByteArray(buffer[size_t(i)].fileName));
        // A page below 64 is the last one. If the number of recordings were a multiple of 64, one
        // more request would find 0.
        if (found != 64)
            break;
        // The end of one recording can serve as the next start without a duplicate, because a
        // recording that merely touches the span is not found.
        find.begin = Simple(FromDusker(buffer[63].end));
    }
    QCOMPARE(pages, (QList<int>{64, 64, 22}));
    QCOMPARE(names.size(), 150);
    for (int i = 0; i < 150; ++i)
        QCOMPARE(names[i], catalogue[i].name);

    // A smaller buffer gets no more than it holds.
    int32_t found = 0;
    // The loop left the start of the third page in place, where 22 recordings remain, so it is the
    // buffer that limits the answer to 10.
    QCOMPARE(Dusker_FindFile(login, &find, buffer.data(), int32_t(10 * sizeof(Dusker_FileData)), &found, 5000), 1);
    QCOMPARE(found, 10);
}

void TstDuskerRecords::searchFillsRecordsLikeTheCatalogue()
{
    const Dusker_Handle login = Login();
    QVERIFY(login > 0);
    const QList<SCatalogued> catalogue = Catalogue(0);
    // The span touches the end of the first recording and the start of the sixth:
    // neither overlaps, so the four between are found; type 0 is any type.
    Dusker_FindInfo find{};
    find.begin = Simple(QDateTime::fromSecsSinceEpoch(catalogue[0].end));
    find.end = Simple(QDateTime::fromSecsSinceEpoch(catalogue[5].start));
    Dusker_FileData buffer[64];
    int32_t found = 0;
    QCOMPARE(Dusker_FindFile(login, &find, buffer, sizeof buffer, &found, 5000), 1);
    QCOMPARE(found, 4);
    for (int i = 0; i < 4; ++i) {
        // The first recording found is the second in the catalogue, hence the shift by one.
        const SCatalogued& c = catalogue[i + 1];
        QCOMPARE(buffer[i].channel, 0);
        QCOMPARE(QByteArray(buffer[i].fileName), c.name);
        QCOMPARE(FromDusker(buffer[i].begin).toSecsSinceEpoch(), c.start);
        QCOMPARE(FromDusker(buffer[i].end).toSecsSinceEpoch(), c.end);
        // Qt counts Monday as 1 and Sunday as 7, the library counts Sunday as 0; the remainder
        // turns 7 into 0 and leaves the other days alone.
        QCOMPARE(buffer[i].begin.weekday, m_day.dayOfWeek() % 7);
        QCOMPARE(qint64(buffer[i].size), (c.bytes + 1023) / 1024);
    }
    // Marks in turn: R, MA, H, A, none.
    QVERIFY(buffer[0].fileName[0] == '/');
    // The four found are catalogue entries 1 to 4, with the marks MA, H, A and none.
    QVERIFY(QByteArray(buffer[0].fileName).endsWith("[M][A].h264"));
    QVERIFY(!QByteArray(buffer[3].fileName).contains('['));
    QCOMPARE(catalogue[1].type, 2);  // [M] before [A]
    QCOMPARE(catalogue[4].type, 3);  // no mark

    // A type narrows the search: type 4 ([H]) is one of the four.
    find.fileType = 4;
    // The other search fields stay as they were, and the answer overwrites the buffer from its
    // first record on.
    QCOMPARE(Dusker_FindFile(login, &find, buffer, sizeof buffer, &found, 5000), 1);
    QCOMPARE(found, 1);
    QVERIFY(QByteArray(buffer[0].fileName).endsWith("[H].h264"));
}

// A refusal without a code becomes the missing right, and a refusal with -11001 becomes its own
// error. The recorder has two channels, so channel 9 does not exist.
void TstDuskerRecords::searchFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("bufferRecords");
    QTest::addColumn<int>("expected");
    QTest::newRow("device refuses") << "FAILSEARCH rec on" << 0 << 8 << int(DUSKER_ERR_NO_RIGHT);
    QTest::newRow("refused with a code") << "FAILSEARCH rec on -11001" << 0 << 8 << int(DUSKER_ERR_DEVICE_NOT_SUPPORTED);
    QTest::newRow("no such channel") << "" << 9 << 8 << int(DUSKER_ERR_PARAM);
    QTest::newRow("buffer below one record") << "" << 0 << 0 << int(DUSKER_ERR_PARAM);
    QTest::newRow("garbled answer") << "MALFORM rec badmagic" << 0 << 8 << int(DUSKER_ERR_OFFLINE);
}

void TstDuskerRecords::searchFailures()
{
    QFETCH(QString, setup);
    QFETCH(int, channel);
    QFETCH(int, bufferRecords);
    QFETCH(int, expected);
    const Dusker_Handle login = Login();
    QVERIFY(login > 0);
    if (!setup.isEmpty())
        Control(setup);
    Dusker_FindInfo find{};
    find.channel = channel;
    find.begin = Simple(QDateTime(m_day, QTime(0, 0)));
    find.end = Simple(QDateTime(m_day, QTime(23, 0)));
    Dusker_FileData buffer[8];
    // A value that no search would give here: a failed call must leave the caller's count alone.
    int32_t found = 77;
    // Here failure is 0 and the reason is in the last error, unlike the configuration calls, which
    // return the code itself.
    QCOMPARE(Dusker_FindFile(login, &find, buffer, int32_t(bufferRecords * sizeof(Dusker_FileData)), &found, 2000), 0);
    // A broken link may end in a protocol error or in the loss it causes.
    const int32_t error = Dusker_GetLastError();
    if (expected == DUSKER_ERR_OFFLINE)
        QVERIFY2(error == DUSKER_ERR_OFFLINE || error == DUSKER_ERR_PROTOCOL, qPrintable(QString::number(error)));
    else
        QCOMPARE(error, expected);
    QCOMPARE(found, 77);
}

void TstDuskerRecords::hostileSearchAnswers()
{
    const Dusker_Handle login = Login();
    QVERIFY(login > 0);
    Dusker_FindInfo find{};
    find.begin = Simple(QDateTime(m_day, QTime(0, 0)));
    find.end = Simple(QDateTime(m_day.addDays(1), QTime(0, 0)));
    // Guard records behind the buffer the call is given must stay untouched.
    std::vector<Dusker_FileData> buffer(72);
    // 72 records, of which the call is told about 8. The pattern in the other 64 shows any write
    // past the given size.
    memset(buffer.data(), 0x5a, buffer.size() * sizeof(Dusker_FileData));
    // A copy of the guard records to compare with after each answer.
    const QByteArray guard(reinterpret_cast<const char*>(&buffer[8]), 64 * sizeof(Dusker_FileData));
    int32_t found = 0;

    Control("MALFORM rec overcount");
    // The call succeeds and passes on the claimed 100000 although only 8 records fit, so a caller
    // must limit the count to its own buffer before walking through it.
    QCOMPARE(Dusker_FindFile(login, &find, buffer.data(), int32_t(8 * sizeof(Dusker_FileData)), &found, 5000), 1);
    QCOMPARE(found, 100000);  // what the device claims
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&buffer[8]), guard.size()), guard);

    Control("MALFORM rec longnames");
    QCOMPARE(Dusker_FindFile(login, &find, buffer.data(), int32_t(8 * sizeof(Dusker_FileData)), &found, 5000), 1);
    QCOMPARE(found, 8);
    // The name fills its field to the last byte: no terminator, and nothing beyond.
    QCOMPARE(strnlen(buffer[0].fileName, sizeof buffer[0].fileName), sizeof buffer[0].fileName);
    // The time beside the overlong name is still right, so the name did not run into it.
    QCOMPARE(buffer[0].begin.year, m_day.year());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&buffer[8]), guard.size()), guard);

    Control("MALFORM rec stuckpage");
    // Now the whole buffer is given, as the answer is a full page of 64.
    QCOMPARE(Dusker_FindFile(login, &find, buffer.data(), int32_t(buffer.size() * sizeof(Dusker_FileData)), &found, 5000), 1);
    QCOMPARE(found, 64);
    // The last record ends where the search began. A caller that pages by this time, as the paging
    // test does, would send the same request again and again, which is why such a loop needs a
    // limit.
    QCOMPARE(FromDusker(buffer[63].end), QDateTime(m_day, QTime(0, 0)));
}

void TstDuskerRecords::downloadByNameEqualsRecording()
{
    const Dusker_Handle login = Login();
    QVERIFY(login > 0);
    Control("RATE rec max");
    // value() gives an empty recording instead of reading out of range if the catalogue is shorter
    // than expected.
    const SCatalogued c = Catalogue(1).value(7);
    const QStringList digest = m_sim.Control("DIGEST rec " + QString::fromLatin1(c.name)).first().split(' ');
    // The reply holds the digest and then the byte count; comparing the count first shows that
    // digest and catalogue speak of the same recording.
    QCOMPARE(digest.value(2).toLongLong(), c.bytes);

    QTemporaryDir folder;
    const QByteArray path = folder.filePath("rec_2_download.h264").toUtf8();
    Dusker_FileData file = FileRecord(c, 1);
    // The call takes a plain char pointer for the path, hence the cast; the array itself is const.
    const Dusker_Handle handle = Dusker_GetFileByName(login, &file, const_cast<char*>(path.constData()), OnPosition,
                                                      &g_seen, nullptr);
    QVERIFY(handle > 0);
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Ended(handle), 10000);
    // A finished download still has a valid handle until it is stopped. Size and digest are read
    // after that.
    QVERIFY(Dusker_StopGetFile(handle));
    QCOMPARE(QFileInfo(QString::fromUtf8(path)).size(), c.bytes);
    QCOMPARE(Md5Hex(QString::fromUtf8(path)), digest.value(1).toLatin1());
    // Progress climbs in kilobytes of the recording's size and ends with -1.
    const QList<SProgress> progress = g_seen.Progress(handle);
    int32_t last = 0;
    for (const SProgress& p : progress) {
        QCOMPARE(qint64(p.total), (c.bytes + 1023) / 1024);
        if (p.done != -1) {
            // Equal values in a row are allowed, falling ones are not. The final -1 is left out,
            // as it would look like a fall.
            QVERIFY(p.done >= last && p.done <= p.total);
            last = p.done;
        }
    }
    QCOMPARE(progress.last().done, -1);

    // The file is never replaced; a path in a missing folder is refused.
    QCOMPARE(Dusker_GetFileByName(login, &file, const_cast<char*>(path.constData()), OnPosition, &g_seen, nullptr), 0);
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_PARAM));
    // The refused second download must not have touched the file that was there.
    QCOMPARE(Md5Hex(QString::fromUtf8(path)), digest.value(1).toLatin1());
    const QByteArray missing = folder.filePath("no/such.h264").toUtf8();
    QCOMPARE(Dusker_GetFileByName(login, &file, const_cast<char*>(missing.constData()), OnPosition, &g_seen, nullptr), 0);
    // A name the device does not have: refused, and no file is left behind.
    memcpy(file.fileName, "/ch02/nothing.h264", 19);
    const QByteArray other = folder.filePath("other.h264").toUtf8();
    QCOMPARE(Dusker_GetFileByName(login, &file, const_cast<char*>(other.constData()), OnPosition, &g_seen, nullptr), 0);
    QVERIFY(!QFile::exists(QString::fromUtf8(other)));
    // The handle was stopped above and is no longer valid.
    QVERIFY(!Dusker_StopGetFile(handle));
}

void TstDuskerRecords::downloadByTimeNamedByDevice()
{
    const Dusker_Handle login = Login();
    QVERIFY(login > 0);
    Control("RATE rec 50");
    const QList<SCatalogued> catalogue = Catalogue(0);
    // From the middle of the third recording to the middle of the fourth.
    const qint64 begin = catalogue[2].start + 2, end = catalogue[3].start + 2;
    // The simulator computes the digest over the same span: the last two seconds of one recording
    // and the first two of the next, joined.
    const QStringList digest = m_sim.Control(QStringLiteral("SPANDIGEST rec 0 %1 %2").arg(begin).arg(end)).first().split(' ');
    QVERIFY(digest.value(2).toLongLong() > 0);

    QTemporaryDir folder;
    QByteArray saveFolder = folder.path().toUtf8();
    QList<QByteArray> names;
    // The same span twice into the same folder, to make the names collide.
    for (int round = 0; round < 2; ++round) {
        // Built anew for each round, because the call writes the chosen file name into it.
        Dusker_FindInfo find{};
        find.begin = Simple(QDateTime::fromSecsSinceEpoch(begin));
        find.end = Simple(QDateTime::fromSecsSinceEpoch(end));
        const Dusker_Handle handle = Dusker_GetFileByTime(login, &find, saveFolder.data(), true, OnPosition, &g_seen, nullptr);
        QVERIFY(handle > 0);
        names.append(QByteArray(find.fileName));
        QTRY_VERIFY_WITH_TIMEOUT(g_seen.Ended(handle), 10000);
        QVERIFY(Dusker_StopGetFile(handle));
        // The name that came back is relative to the folder, and the content must match in both
        // rounds.
        QCOMPARE(Md5Hex(folder.filePath(QString::fromLatin1(names.last()))), digest.value(1).toLatin1());
    }
    // The name is made of the channel counted from 1, so channel 0 becomes 01, and the begin and
    // end of the span in local time.
    const QByteArray expected = "01_" + QDateTime::fromSecsSinceEpoch(begin).toString("yyyyMMddHHmmss").toLatin1() + "_"
        + QDateTime::fromSecsSinceEpoch(end).toString("yyyyMMddHHmmss").toLatin1();
    // The second download of the span does not replace the first.
    QCOMPARE(names, (QList<QByteArray>{expected + ".h264", expected + "_2.h264"}));
}

void TstDuskerRecords::hostileDownloadNameIsRefused()
{
    const Dusker_Handle login = Login();
    QVERIFY(login > 0);
    Control("MALFORM rec dotdot");
    Control("RATE rec max");
    const QList<SCatalogued> catalogue = Catalogue(0);
    QTemporaryDir outer;
    // The download goes into an inner folder, so that a name leading one level up would leave its
    // file in the outer one, where the test can see it.
    QVERIFY(QDir(outer.path()).mkdir("inner"));
    QByteArray saveFolder = outer.filePath("inner").toUtf8();
    Dusker_FindInfo find{};
    find.begin = Simple(QDateTime::fromSecsSinceEpoch(catalogue[0].start));
    find.end = Simple(QDateTime::fromSecsSinceEpoch(catalogue[0].end));
    QCOMPARE(Dusker_GetFileByTime(login, &find, saveFolder.data(), true, OnPosition, &g_seen, nullptr), 0);
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_PROTOCOL));
    // The refused name is not handed to the caller either.
    QCOMPARE(find.fileName[0], '\0');
    // Only files are listed, so the inner folder itself does not count.
    QCOMPARE(QDir(outer.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(saveFolder).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    // The device was told to drop the download it had begun.
    QTRY_VERIFY(m_sim.Control("SENT rec").join('\n').contains("StopGetFile"));
}

void TstDuskerRecords::badTotalsReachTheCallback()
{
    const Dusker_Handle login = Login();
    QVERIFY(login > 0);
    Control("MALFORM rec badtotal");
    Control("RATE rec 4");
    const SCatalogued c = Catalogue(0).value(3);
    QTemporaryDir folder;
    const QByteArray path = folder.filePath("t.h264").toUtf8();
    Dusker_FileData file = FileRecord(c, 0);
    const Dusker_Handle handle = Dusker_GetFileByName(login, &file, const_cast<char*>(path.constData()), OnPosition,
                                                      &g_seen, nullptr);
    QVERIFY(handle > 0);
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Ended(handle), 10000);
    QVERIFY(Dusker_StopGetFile(handle));
    // The library passes the device's totals on as they are; the last report is sound.
    const QList<SProgress> progress = g_seen.Progress(handle);
    // At least one report must carry a total of 0 or less, otherwise the simulator's setting had
    // no effect. A caller that computes a percentage has to expect this.
    QVERIFY(std::any_of(progress.cbegin(), progress.cend(), [](const SProgress& p) { return p.total <= 0; }));
    QVERIFY(progress.last().total > 0);
    // The wrong totals do not change what is written: the file has the full size of the recording.
    QCOMPARE(QFileInfo(QString::fromUtf8(path)).size(), c.bytes);
}

void TstDuskerRecords::playbackControlAndEnd()
{
    const Dusker_Handle login = Login();
    QVERIFY(login > 0);
    const SCatalogued c = Catalogue(0).value(10);
    Dusker_FileData file = FileRecord(c, 0);
    // Both callbacks share one user pointer here, unlike in the call that plays by time.
    const Dusker_Handle handle = Dusker_PlayBackByName(login, &file, OnPosition, OnData, &g_seen);
    QVERIFY(handle > 0);
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Frames(handle) >= 2, 5000);
    // Frames carry the recording's own time, from its start on.
    const QList<QByteArray> first = g_seen.FramesOf(handle);
    // Playback opens with a key frame, and its time is the start of the recording, not the present
    // time.
    QVERIFY(IsKey(first[0]));
    QCOMPARE(KeyTime(first[0]).toSecsSinceEpoch(), c.start);

    // Levels 0 to 3 each way; beyond is refused, as is an unknown action.
    QVERIFY(!Dusker_PlayBackControl(handle, DUSKER_PLAY_FAST, 4));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_PARAM));
    // 9 is no known action and is refused whatever the value.
    QVERIFY(!Dusker_PlayBackControl(handle, 9, 0));
    QVERIFY(Dusker_PlayBackControl(handle, DUSKER_PLAY_SLOW, 3));
    QVERIFY(Dusker_PlayBackControl(handle, DUSKER_PLAY_PAUSE, 0));
    QVERIFY(Dusker_PlayBackControl(handle, DUSKER_PLAY_CONTINUE, 0));
    QVERIFY(Dusker_PlayBackControl(handle, DUSKER_PLAY_FAST, 3));
    // At 8x the four seconds are soon over: every frame, then the end.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Ended(handle), 10000);
    // Four seconds at 25 frames. Slow play, a pause and fast play change the pace only; no frame
    // is lost or sent twice.
    QCOMPARE(g_seen.Frames(handle), 4 * 25);
    const QList<QByteArray> frames = g_seen.FramesOf(handle);
    // Frame 75 is the first of the fourth second, 3 * 25, and is a key frame with a time of its
    // own.
    QCOMPARE(KeyTime(frames[75]).toSecsSinceEpoch(), c.start + 3);
    QVERIFY(Dusker_StopPlayBack(handle));
    // A handle can be stopped once. After that both stopping and control fail.
    QVERIFY(!Dusker_StopPlayBack(handle));
    QVERIFY(!Dusker_PlayBackControl(handle, DUSKER_PLAY_PAUSE, 0));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_BAD_HANDLE));
    const QString sent = m_sim.Control("SENT rec").join('\n');
    // The handle doubles as the stream number on the wire, so the device's notes can be matched
    // with it.
    QVERIFY(sent.contains(QStringLiteral("PlayControl action=3 stream=%1 value=3").arg(handle)));
    QVERIFY(sent.contains(QStringLiteral("StopPlayback stream=%1").arg(handle)));
}

void TstDuskerRecords::seekLandsOnKeyFrameOfTheNewPlace()
{
    const Dusker_Handle login = Login();
    QVERIFY(login > 0);
    const QList<SCatalogued> catalogue = Catalogue(1);
    // By time over two recordings: the second begins four seconds into the span.
    Dusker_FindInfo find{};
    find.channel = 1;
    find.begin = Simple(QDateTime::fromSecsSinceEpoch(catalogue[20].start));
    find.end = Simple(QDateTime::fromSecsSinceEpoch(catalogue[21].end));
    // This call takes one user pointer for the data and another for the position; both lead to the
    // same collector here.
    const Dusker_Handle handle = Dusker_PlayBackByTimeEx(login, &find, OnData, &g_seen, OnPosition, &g_seen);
    QVERIFY(handle > 0);
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Frames(handle) >= 1, 5000);
    QVERIFY(Dusker_PlayBackControl(handle, DUSKER_PLAY_PAUSE, 0));
    // Seconds from the start of the span: 4 belong to the first recording, so 5 lands one second
    // into the second one.
    QVERIFY(Dusker_PlayBackControl(handle, DUSKER_PLAY_SEEK, 5));
    // Counted while playback is paused and the seek is done, so that it marks the border between
    // old and new frames.
    const int before = g_seen.Frames(handle);
    QVERIFY(Dusker_PlayBackControl(handle, DUSKER_PLAY_CONTINUE, 0));
    // A frame or two may have left before the pause; the first key frame after the seek
    // is second 1 of the second recording.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Frames(handle) > before, 5000);
    const QList<QByteArray> frames = g_seen.FramesOf(handle);
    // Starts at that border; an earlier key frame would belong to the old place.
    auto key = std::find_if(frames.cbegin() + before, frames.cend(), IsKey);
    QVERIFY(key != frames.cend());
    // The very first frame after the seek has to be the key frame, since a decoder cannot begin
    // with any other.
    QCOMPARE(key - frames.cbegin(), qsizetype(before));
    QCOMPARE(KeyTime(*key).toSecsSinceEpoch(), catalogue[21].start + 1);
    QVERIFY(Dusker_StopPlayBack(handle));
    // A download is no playback: it cannot seek.
    QVERIFY(!Dusker_StopGetFile(handle));
}

void TstDuskerRecords::noCallbackAfterStop()
{
    const Dusker_Handle login = Login();
    QVERIFY(login > 0);
    Control("RATE rec real");
    const QList<SCatalogued> catalogue = Catalogue(0);
    Dusker_FileData playFile = FileRecord(catalogue[30], 0);
    Dusker_FileData clockFile = FileRecord(catalogue[31], 0);
    QTemporaryDir folder;
    const QByteArray path = folder.filePath("stopped.h264").toUtf8();
    const Dusker_Handle download = Dusker_GetFileByName(login, &playFile, const_cast<char*>(path.constData()),
                                                        OnPosition, &g_seen, nullptr);
    // A second transfer on the same login serves as a clock: its frames show that time passes and
    // that the link still delivers.
    const Dusker_Handle clock = Dusker_PlayBackByName(login, &clockFile, OnPosition, OnData, &g_seen);
    QVERIFY(download > 0 && clock > 0);
    // The download must have begun reporting, otherwise silence after the stop would prove
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!g_seen.Progress(download).isEmpty(), 5000);

    QVERIFY(Dusker_StopGetFile(download));
    // Set only after the stop has returned, because a callback may still run while it is being
    // carried out. From here on one would be late.
    g_seen.stopped = download;
    const qint64 size = QFileInfo(QString::fromUtf8(path)).size();
    const int clockFrames = g_seen.Frames(clock);
    // Ten more frames of the playback, about 0.4 seconds at 25 a second, give a stray callback of
    // the stopped download time to show up.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Frames(clock) >= clockFrames + 10, 5000);
    QVERIFY(!g_seen.late);
    // The stopped download's file stays as it was, short of the recording.
    QCOMPARE(QFileInfo(QString::fromUtf8(path)).size(), size);
    // Shorter than the recording, so the download was indeed stopped midway and had not simply
    // finished.
    QVERIFY(size < catalogue[30].bytes);
    QVERIFY(Dusker_StopPlayBack(clock));
}

QTEST_GUILESS_MAIN(TstDuskerRecords)
#include "tst_duskerrecords.moc"
