/*
 * Checks how CAppThread turns hub messages into calls of the user callback. Before each case a hub
 * gets Record as its callback; the case then hands a message straight to Dispatch on the test's
 * own thread and reads from g_calls what Record was given, so nothing has to be waited for. The
 * table rows give the message as pairs of word and value, along with the callback expected.
 * Answers and stray requests must fire nothing, and the mapping of cloud results is checked as a
 * plain function.
 */
#include <QTest>

#include <vector>

#include "cappthread.h"
#include "ccallbackcenter.h"

namespace {

// One call as Record got it: v[0] to v[5] hold v1 to v6, in the order of a row's values.
struct Call
{
    int32_t type, code;
    intptr_t v[6];
};
std::vector<Call> g_calls;

int Record(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
           intptr_t v6, void*)
{
    g_calls.push_back({type, code, {v1, v2, v3, v4, v5, v6}});
    return 0;
}

using Words = QList<int>;  // pairs of (word, value)
using Values = QList<qint64>;
// The address is known only once the row's message exists, so the table holds this mark and the
// comparison puts the address in. No row may use -999 as a real value.
constexpr qint64 kTextArea = -999;  // stands for "pointer to the message's text area"

}  // namespace

class TestCAppThread : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void notificationsFireCallbacks_data();
    void notificationsFireCallbacks();
    void unmatchedAnswerIsDropped();
    void cloudResults_data();
    void cloudResults();
};

void TestCAppThread::init()
{
    g_calls.clear();
    CCallbackCenter::GetInstance()->SetUserCallback(&Record, nullptr);
}

void TestCAppThread::cleanup()
{
    // The next init then gets a new hub, without requests left over from this case.
    CCallbackCenter::DestroyInstance();
}

void TestCAppThread::notificationsFireCallbacks_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<Words>("words");
    QTest::addColumn<int>("type");   // -1: no callback
    QTest::addColumn<int>("cbCode");
    QTest::addColumn<Values>("values");

    // Reads as w[5] = 2, w[10] = 7, w[4] = 3, w[11] = 1600000000 and w[12] = 1. Word 5 matches the
    // callback code, and words 10, 4, 11 and 12 match the first four values.
    QTest::newRow("alarm") << 5 << Words{5, 2, 10, 7, 4, 3, 11, 1600000000, 12, 1} << 8 << 2
                           << Values{7, 3, 1600000000, 1, 0, 0};
    QTest::newRow("ptz done") << 25 << Words{10, 7, 4, 1, 5, 12, 12, 40} << 3 << 18 << Values{7, 1, 12, 40, 0, 0};
    QTest::newRow("record state") << 26 << Words{10, 7, 4, 2, 5, 1, 12, 3} << 3 << 19 << Values{7, 2, 1, 3, 0, 0};
    // Word 12 is set as in the row above, but here the fourth value must stay 0: this notification
    // does not hand that word on.
    QTest::newRow("captured") << 27 << Words{10, 7, 4, 2, 5, 9, 12, 3} << 3 << 20 << Values{7, 2, 9, 0, 0, 0};
    QTest::newRow("upgrade") << 28 << Words{10, 7, 4, 2, 5, 50, 6, 3, 7, 11, 11, 99} << 4 << 6
                             << Values{7, 2, 50, 3, 11, 99};
    // Words 5, 7 and 11 are left unset and must arrive as 0, and the -1 in word 10 must come
    // through as it is.
    QTest::newRow("upgrade stage, no device") << 28 << Words{10, -1, 4, 2, 6, 3} << 4 << 6 << Values{-1, 2, 0, 3, 0, 0};
    QTest::newRow("device log record") << 272 << Words{10, 7, 4, 5} << 1 << 10 << Values{7, 0, 5, kTextArea, 0, 0};
    QTest::newRow("device log state") << 273 << Words{10, 7, 4, 1, 5, 2} << 1 << 11
                                      << Values{7, 1, 2, kTextArea, 0, 0};
    QTest::newRow("record entry") << 402 << Words{3, 0, 10, 7, 4, 6} << 1 << 12 << Values{7, 0, 6, kTextArea, 0, 0};
    // Word 3 tells the two 402 rows apart. With 0 the values carry word 4 and the text; with -1
    // they carry word 11, then -1, and no text pointer.
    QTest::newRow("record search end") << 402 << Words{3, -1, 10, 7, 11, 4} << 1 << 12 << Values{7, 4, -1, 0, 0, 0};
    QTest::newRow("sound event") << 13 << Words{10, 7} << -1 << 0 << Values{};
    QTest::newRow("unknown") << 999 << Words{10, 7} << -1 << 0 << Values{};
}

void TestCAppThread::notificationsFireCallbacks()
{
    QFETCH(int, code);
    QFETCH(Words, words);
    QFETCH(int, type);
    QFETCH(int, cbCode);
    QFETCH(Values, values);

    ClientMessage m;
    m.w[0] = code;
    m.w[1] = kKindNotify;
    for (int i = 0; i + 1 < words.size(); i += 2)
        m.w[words[i]] = words[i + 1];
    CAppThread::Dispatch(m);

    if (type < 0) {
        QVERIFY(g_calls.empty());
        return;
    }
    QCOMPARE(g_calls.size(), size_t(1));
    QCOMPARE(g_calls[0].type, type);
    QCOMPARE(g_calls[0].code, cbCode);
    for (int i = 0; i < 6; ++i) {
        // The pointer must lead into m itself and not into a copy, so it is good only as long as
        // the message lives.
        const intptr_t expected = values[i] == kTextArea ? reinterpret_cast<intptr_t>(m.Text(56)) : intptr_t(values[i]);
        QCOMPARE(g_calls[0].v[i], expected);
    }
}

void TestCAppThread::unmatchedAnswerIsDropped()
{
    ClientMessage answer;
    answer.w[0] = 202;
    answer.w[1] = kKindAnswer;
    answer.w[2] = 12345;
    CAppThread::Dispatch(answer);
    ClientMessage request;
    request.w[0] = 253;
    // Registering writes the new id into request, and the answer below borrows it. That answer
    // finds its request and takes it off the register, yet still fires no callback.
    CCallbackCenter::GetInstance()->RegisterRequest(request);
    answer.w[0] = 253;
    answer.w[2] = request.Id();
    CAppThread::Dispatch(answer);
    QCOMPARE(CCallbackCenter::GetInstance()->RequestCount(), size_t(0));
    // A request that reaches the event thread is ignored.
    ClientMessage stray;
    stray.w[0] = 25;
    stray.w[1] = kKindRequest;
    CAppThread::Dispatch(stray);
    QVERIFY(g_calls.empty());
}

void TestCAppThread::cloudResults_data()
{
    QTest::addColumn<int>("cloud");
    QTest::addColumn<int>("library");
    // Several cloud results share -5. Values without a result of their own, such as 5, 0, -13 or
    // -100, come out as -1.
    const std::pair<int, int> rows[] = {{-1, 0},   {-2, -5},  {-6, -5}, {-9, -5}, {-11, -5}, {-30, -5}, {-12, -4},
                                        {-21, -8}, {-22, -7}, {5, -1},  {0, -1},  {-13, -1}, {-100, -1}, {-101, -1}};
    for (auto [c, l] : rows)
        QTest::addRow("%d", c) << c << l;
}

void TestCAppThread::cloudResults()
{
    QFETCH(int, cloud);
    QFETCH(int, library);
    QCOMPARE(CAppThread::MapCloudResult(cloud), library);
}

QTEST_GUILESS_MAIN(TestCAppThread)
#include "tst_cappthread.moc"
