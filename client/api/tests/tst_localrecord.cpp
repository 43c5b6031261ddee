// Queries of the recordings this computer made, and their conversion to AVI, through
// the exports against a storage.db filled by the store.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

#include "appfolder.h"
#include "cstoragemanager.h"
#include "ctestpattern.h"
#include "cwritelogthread.h"
#include "kalvo_client.h"
#include "privatehead.h"

namespace {

// Each test fills a fresh storage.db through CStorageManager and reads it back through the
// library's query exports, comparing the answer's size, its order and its fields. The library
// starts once for the run, but init() gives each test row a new folder and reopens the store
// there, so rows never see each other's entries. Answer arrays come from Filled(), which stamps
// them with this byte, and Untouched() then shows that nothing was written past the records
// reported. The conversion tests build their own H.264 stream, convert it and have ffprobe count
// the frames in the result.
constexpr unsigned char kFill = 0xAB;

// One entry for the store. The span start to end is in the same unit as the query's span and
// includes both ends.
struct Row
{
    int dev;
    int channel;
    int start;
    int end;
    int type;
    const char* name;
    // When true, query() creates an empty file at the path: for these queries it is enough that
    // the file exists.
    bool onDisk;
};

// dev 1 ch 0 holds a, b (type 2, missing: still listed) and c (missing: dropped).
const Row kRows[] = {
    {1, 0, 1000, 1100, 1, "a.avi", true},  {1, 0, 1200, 1300, 2, "b.h264", false},
    {1, 0, 1400, 1500, 1, "c.avi", false}, {1, 0, 1600, 1700, 3, "d.avi", true},
    {1, 1, 1000, 1100, 1, "e.avi", true},  {2, 0, 1000, 1100, 1, "f.avi", true},
};

// Builds a recording as a plain run of private head and frame data pairs, without a container. An
// empty result means that there is no test pattern to send, and convertsToAvi() then skips instead
// of failing.
QByteArray PrivateStream()
{
    const auto loop = CTestPattern::Get(176, 144, 25);
    if (!loop)
        return {};
    Kalvo_FrameInfo info{};
    info.year = 2024;
    info.month = 3;
    info.day = 4;
    info.hour = 5;
    info.frameRate = 25;
    info.width = 176;
    info.height = 144;
    QByteArray out;
    for (const CTestPattern::SFrame& f : *loop) {
        // The buffer has room for the longest head. BuildPrivateHead answers the length it really
        // used, and just that many bytes go into the stream, directly followed by the frame's
        // data.
        uint8_t head[torvik::kPrivateHeadMax];
        const int size = torvik::BuildPrivateHead(info, f.key ? KALVO_FRAME_KEY : KALVO_FRAME_VIDEO,
                                                  int32_t(f.data.size()), head);
        out += QByteArray(reinterpret_cast<const char*>(head), size) + f.data;
    }
    return out;
}

// ffprobe's view of a file: the first stream's codec and its frames counted by decoding.
QPair<QString, int> Probe(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-show_entries",
                                        "stream=codec_name,nb_read_frames", "-of", "json", path});
    // A probe that hangs, fails or finds no stream answers -1 frames, a count that no real
    // recording can match, so the caller's comparison fails.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {QString(), -1};
    const QJsonArray streams = QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("streams").toArray();
    if (streams.isEmpty())
        return {QString(), -1};
    const QJsonObject s = streams.at(0).toObject();
    // ffprobe writes nb_read_frames as a JSON string, so it is read as text first; toInt() on the
    // JSON value itself would give 0.
    return {s.value("codec_name").toString(), s.value("nb_read_frames").toString().toInt()};
}

// Puts an entry straight into the open store, past the exports under test. False means that the
// store refused it.
bool Add(int dev, int channel, int start, int end, int type, const QByteArray& path, int wnd = 0, int provider = 0)
{
    LocalRecordFileInfo e;
    e.DevID = dev;
    // Channels are kept in one unsigned byte; recordFromEntry() uses 200 to show that one above
    // 127 comes back unchanged.
    e.Channel = uint8_t(channel);
    e.StartTime = start;
    e.EndTime = end;
    e.Type = uint8_t(type);
    e.Wnd = wnd;
    // The size is derived from the start time so that a test can predict it: a start of -300 gives
    // -290.
    e.FileSize = 10 + start;
    e.Provider = provider;
    std::strncpy(e.FilePath, path.constData(), sizeof e.FilePath - 1);
    return CStorageManager::GetInstance()->AddRecordFile(&e);
}

// Stamps whole records, including any padding between their fields, so a stray write anywhere in
// them can be noticed.
std::vector<Kalvo_RecordInfo> Filled(size_t n)
{
    std::vector<Kalvo_RecordInfo> records(n);
    std::memset(records.data(), kFill, n * sizeof(Kalvo_RecordInfo));
    return records;
}

// Compares byte by byte with the stamp of Filled(). It holds just for records that came from
// there.
bool Untouched(const Kalvo_RecordInfo& r)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&r);
    for (size_t i = 0; i < sizeof r; ++i)
        if (p[i] != kFill)
            return false;
    return true;
}

}  // namespace

class TestLocalRecord : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void query_data();
    void query();
    void recordFromEntry();
    void capacityLimitsTheCopy_data();
    void capacityLimitsTheCopy();
    void nullPointersAreRefused();
    void constantQueries();
    void convertsToAvi_data();
    void convertsToAvi();
    void failedConversionAnswersZero();

private:
    // Valid between init() and cleanup() only, since m_home is null outside a test row.
    QString Path(const QString& name) const { return m_home->filePath(name); }

    // The home folder while the library starts. It lives for the whole run, unlike m_home.
    std::unique_ptr<QTemporaryDir> m_logHome;
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestLocalRecord::initTestCase()
{
    m_logHome = std::make_unique<QTemporaryDir>();
    // Set before the log thread's object is fetched and the library starts, so that neither begins
    // in a per-row folder that cleanup() deletes.
    qputenv("TORVIK_HOME", m_logHome->path().toUtf8());
    CWriteLogThread::GetInstance();
    Kalvo_Client_Init(0, nullptr, nullptr, 0);
}

void TestLocalRecord::cleanupTestCase()
{
    Kalvo_Client_UnInit();
}

void TestLocalRecord::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("TORVIK_HOME", m_home->path().toUtf8());
    // ApplicationFolder() is asked after TORVIK_HOME has changed. Without the reopening, entries
    // of the previous row would stay in the answers.
    QVERIFY(CStorageManager::GetInstance()->Reopen(torvik::ApplicationFolder()));
}

void TestLocalRecord::cleanup()
{
    m_home.reset();
}

void TestLocalRecord::query_data()
{
    QTest::addColumn<int>("dev");
    QTest::addColumn<int>("channel");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("whole span, any type")
        << 1 << 0 << qint64(0) << qint64(5000) << 0 << QStringList{"a.avi", "b.h264", "d.avi"};
    // The span 1100 to 1200 touches a only at its end and b only at its start, and both are
    // listed.
    QTest::newRow("ends included") << 1 << 0 << qint64(1100) << qint64(1200) << 0 << QStringList{"a.avi", "b.h264"};
    // 1610 to 1620 lies inside d's 1600 to 1700: a recording counts when it overlaps the span, not
    // just when the span holds it whole.
    QTest::newRow("inside one file") << 1 << 0 << qint64(1610) << qint64(1620) << 0 << QStringList{"d.avi"};
    // One unit inside the gap on either side: a ends at 1100 and b starts at 1200.
    QTest::newRow("gap between files") << 1 << 0 << qint64(1101) << qint64(1199) << 0 << QStringList{};
    // Type 1 matches a and c, but c has no file on disk and drops out.
    QTest::newRow("one type") << 1 << 0 << qint64(0) << qint64(5000) << 1 << QStringList{"a.avi"};
    QTest::newRow("type 2 missing on disk") << 1 << 0 << qint64(0) << qint64(5000) << 2 << QStringList{"b.h264"};
    QTest::newRow("only a missing file") << 1 << 0 << qint64(1400) << qint64(1500) << 1 << QStringList{};
    QTest::newRow("other channel") << 1 << 1 << qint64(0) << qint64(5000) << 0 << QStringList{"e.avi"};
    QTest::newRow("other device") << 2 << 0 << qint64(0) << qint64(5000) << 0 << QStringList{"f.avi"};
    QTest::newRow("unknown device") << 9 << 0 << qint64(0) << qint64(5000) << 0 << QStringList{};
    // A start after the end finds nothing and is answered with 0, not with an error.
    QTest::newRow("reversed span") << 1 << 0 << qint64(5000) << qint64(0) << 0 << QStringList{};
}

void TestLocalRecord::query()
{
    QFETCH(int, dev);
    QFETCH(int, channel);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(int, type);
    QFETCH(QStringList, names);

    // Every data row stores all six entries, so the filters have other devices, channels and types
    // to leave out.
    for (const Row& r : kRows) {
        const QString path = Path(r.name);
        if (r.onDisk) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(Add(r.dev, r.channel, r.start, r.end, r.type, path.toUtf8()));
    }

    // Eight slots for at most three answers leave a stamped record behind the last one to check.
    auto records = Filled(8);
    int32_t count = 8;
    const int32_t found =
        Kalvo_Client_QureyLocalRecordByChannel(dev, channel, start, end, type, records.data(), &count);
    QCOMPARE(found, int32_t(names.size()));
    // Nothing found leaves the count as the caller set it.
    QCOMPARE(count, names.isEmpty() ? 8 : int32_t(names.size()));
    QStringList got;
    for (int i = 0; i < int(names.size()); ++i) {
        QCOMPARE(records[i].DeviceID, dev);
        QCOMPARE(records[i].Channel, channel);
        QCOMPARE(records[i].Source, 0);
        got << QFileInfo(QString::fromUtf8(records[i].FileName)).fileName();
    }
    // Comparing lists checks the order too: the earliest start comes first.
    QCOMPARE(got, names);
    QVERIFY(Untouched(records[names.size()]));
}

void TestLocalRecord::recordFromEntry()
{
    // A path of the longest length a row keeps, and times before 1970.
    const QByteArray path = Path("").toUtf8() + QByteArray(107 - Path("").toUtf8().size(), 'p');
    QCOMPARE(path.size(), 107);
    QVERIFY(Add(4, 200, -300, -100, 2, path, 17, 3));

    auto records = Filled(2);
    int32_t count = 2;
    // The span -200 to -150 lies inside the entry's -300 to -100, so negative times must be
    // compared as signed values.
    QCOMPARE(Kalvo_Client_QureyLocalRecordByChannel(4, 200, -200, -150, 0, records.data(), &count), 1);
    QCOMPARE(count, 1);
    const Kalvo_RecordInfo& r = records[0];
    QCOMPARE(r.DeviceID, 4);
    QCOMPARE(r.Channel, 200);
    QCOMPARE(r.Window, 17);
    QCOMPARE(r.Source, 0);
    QCOMPARE(r.Type, 2);
    QCOMPARE(r.FileSize, 10 - 300);
    QCOMPARE(r.Provider, 3);
    QCOMPARE(QByteArray(r.FileName), path);
    QCOMPARE(r.StartTime, int64_t(-300));
    QCOMPARE(r.EndTime, int64_t(-100));
    // The extra field keeps what the caller's array held.
    int32_t extra;
    // Four stamp bytes read as one int32_t give the value that an unwritten Extra field must still
    // have.
    std::memset(&extra, kFill, sizeof extra);
    QCOMPARE(r.Extra, extra);
    QVERIFY(Untouched(records[1]));
}

void TestLocalRecord::capacityLimitsTheCopy_data()
{
    // The export answers how many recordings match, while the count comes back as how many were
    // copied. The two differ once the array is too small.
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("written");

    QTest::newRow("1500 into 1024") << 1500 << 1024 << 1024;
    QTest::newRow("exactly full") << 3 << 3 << 3;
    QTest::newRow("room to spare") << 3 << 5 << 3;
    QTest::newRow("no room") << 3 << 0 << 0;
    // A negative capacity is treated like 0: nothing is copied and the count comes back as 0.
    QTest::newRow("negative capacity") << 3 << -4 << 0;
}

void TestLocalRecord::capacityLimitsTheCopy()
{
    QFETCH(int, files);
    QFETCH(int, capacity);
    QFETCH(int, written);

    // Type 2 rows are listed without their files: no need to create 1500 of them.
    for (int i = 0; i < files; ++i)
        QVERIFY(Add(1, 0, 1000 + i, 1001 + i, 2, Path(QString("%1.h264").arg(i)).toUtf8()));

    // One record more than the capacity serves as a guard. For a capacity of -4 the array still
    // has that one record.
    auto records = Filled(size_t(qMax(capacity, 0)) + 1);
    int32_t count = capacity;
    QCOMPARE(Kalvo_Client_QureyLocalRecordByChannel(1, 0, 0, 100000, 0, records.data(), &count), files);
    QCOMPARE(count, written);
    if (written > 0) {
        QCOMPARE(records[0].StartTime, int64_t(1000));
        // With 1500 files and room for 1024 the last copied start is 2023, so the earliest
        // recordings are the ones kept.
        QCOMPARE(records[written - 1].StartTime, int64_t(1000 + written - 1));
    }
    QVERIFY(Untouched(records[written]));
}

void TestLocalRecord::nullPointersAreRefused()
{
    // A matching entry is stored, so the -1 below stems from the null pointer and not from an
    // empty store, which is answered with 0.
    QVERIFY(Add(1, 0, 1000, 1100, 2, Path("x.h264").toUtf8()));
    Kalvo_RecordInfo record;
    int32_t count = 1;
    QCOMPARE(Kalvo_Client_QureyLocalRecordByChannel(1, 0, 0, 5000, 0, nullptr, &count), -1);
    QCOMPARE(count, 1);
    QCOMPARE(Kalvo_Client_QureyLocalRecordByChannel(1, 0, 0, 5000, 0, &record, nullptr), -1);
}

void TestLocalRecord::constantQueries()
{
    int32_t slot = 0;
    // These exports take their output pointers as plain integers, so a zero stands for a null
    // pointer.
    const intptr_t p = reinterpret_cast<intptr_t>(&slot);
    QCOMPARE(Kalvo_Client_QureyLocalRecordByWnd(1, 2, 3, 4, 5, 6, p, p), 0);
    QCOMPARE(Kalvo_Client_QureyDeviceRecordByWnd(1, 2, 3, 4, 5, 6, p, p), 0);
    QCOMPARE(Kalvo_Client_QureyDeviceRecordByChannel(1, 2, 3, 4, 5, 6, 7, 0, p), -1);
    QCOMPARE(Kalvo_Client_QureyDeviceRecordByChannel(1, 2, 3, 4, 5, 6, 7, p, 0), -1);
    QCOMPARE(Kalvo_Client_QureyDeviceRecordByChannel(1, 2, 3, 4, 5, 6, 7, p, p), 0);
    // The slot was handed over as both outputs and still holds 0, so none of the calls wrote to
    // it.
    QCOMPARE(slot, 0);
}

void TestLocalRecord::convertsToAvi_data()
{
    QTest::addColumn<bool>("fromAvi");
    QTest::newRow("private-header stream") << false;
    QTest::newRow("AVI record file") << true;
}

void TestLocalRecord::convertsToAvi()
{
    QFETCH(bool, fromAvi);
    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        QSKIP("ffprobe not installed");
    const QByteArray stream = PrivateStream();
    if (stream.isEmpty())
        QSKIP("no H.264 encoder");

    // A name with a space and non-ASCII text: the path passes as UTF-8.
    QString source = Path("20150623101500 Tür.h264");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(stream);
    // Closed before the conversion, so the bytes have left Qt's buffer when the library opens the
    // file by its path.
    f.close();
    if (fromAvi) {
        const QString avi = Path("20150623101500.avi");
        // The AVI made here becomes the source of the second conversion, so the same export has to
        // accept its own output as input.
        QCOMPARE(Kalvo_Client_ChangedRecordFormatFromH264ToAVI(source.toUtf8().constData(), avi.toUtf8().constData()),
                 1);
        source = avi;
    }
    const QString target = Path("out Ü.avi");
    QCOMPARE(
        Kalvo_Client_ChangedRecordFormatFromH264ToAVI(source.toUtf8().constData(), target.toUtf8().constData()), 1);
    const auto probe = Probe(target);
    QCOMPARE(probe.first, QString("h264"));
    // Every frame of the pattern has to survive: a dropped first or last frame would change the
    // count.
    QCOMPARE(probe.second, int(CTestPattern::Get(176, 144, 25)->size()));
}

void TestLocalRecord::failedConversionAnswersZero()
{
    const QString target = Path("never.avi");
    QCOMPARE(Kalvo_Client_ChangedRecordFormatFromH264ToAVI(Path("missing.h264").toUtf8().constData(),
                                                           target.toUtf8().constData()),
             0);
    // A failure must leave no empty target behind that could pass for a finished conversion.
    QVERIFY(!QFile::exists(target));
    QCOMPARE(Kalvo_Client_ChangedRecordFormatFromH264ToAVI(nullptr, nullptr), 0);
}

QTEST_GUILESS_MAIN(TestLocalRecord)
#include "tst_localrecord.moc"
