// The view-project, tour-project and tour-control exports, with scripted modules.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "clogicmdl.h"
#include "clogindevicemdl.h"
#include "cmonitorprocess.h"
#include "kalvo_client.h"
#include "pinghost.h"
#include "tourprojectinfo.h"
#include "testhome.h"

namespace {

// Set as the password by UseTestHome and used again by the admin login, so both must take it from
// here.
const char* kAdminPassword = "Adm1n-pass";

// Replaces the ping function for the whole run and answers false at once, whatever host it is
// given.
bool NoPing(const char*, int) { return false; }

// Stands in for the monitor, configure and login modules: requests and notifications are answered
// with 0 and have no effect, so the cases see only what the exports do themselves.
class CSilentModule : public CProcessBase
{
public:
    explicit CSilentModule(CProcessBase* router)
        : CProcessBase(router, false)
    {
    }
    int OnRequest(ModuleMessage&) override { return 0; }
    int OnNotify(ModuleMessage&) override { return 0; }
};

// Guards the two records below, because OnEvent may write them on a callback thread while a case
// is running on the test thread.
QMutex g_lock;
QList<QList<qint64>> g_calls;  // (3, 17) and (3, 22)
// Held as a copy, since the record behind the pointer need not outlive the callback.
Kalvo_ProjectInfo g_removed;   // the record (3, 22) pointed to

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t, intptr_t, void*)
{
    // Other events are dropped, which lets the cases compare the whole of g_calls with an exact
    // list.
    if (type != 3 || (code != 17 && code != 22))
        return 0;
    QMutexLocker l(&g_lock);
    if (code == 22 && v4)
        std::memcpy(&g_removed, reinterpret_cast<const void*>(v4), sizeof(g_removed));
    // A row is type, code, v1, v2, v3, for example {3, 17, 0, 0, 6}. v4 is left out because it can
    // be a pointer, which has no fixed value to compare with.
    g_calls.append({type, code, v1, v2, v3});
    return 0;
}

QList<QList<qint64>> Calls()
{
    QMutexLocker l(&g_lock);
    // A list of its own: a shared one would be freed here unlocked while the callback
    // thread checks whether it may grow it in place.
    return QList<QList<qint64>>(g_calls.cbegin(), g_calls.cend());
}

PlayWndInfo* Wnd(int n)
{
    return CCallbackCenter::GetInstance()->GetLiveWnd(n);
}

// Takes the window first, while the export takes the device first: Previewing(3, 21, 2, 1) opens
// channel 2, stream 1 of device 21 in window 3. The result is not checked.
void Previewing(int window, int device, int channel, int stream)
{
    Kalvo_Client_StartPreview(device, window, channel, stream, 0);
}

TourProjectInfo TourProject(const char* name, int stay, int mode)
{
    TourProjectInfo p;
    // Zeroing the whole record gives the unused windows, the rest of the name and any padding
    // known bytes. The memcmp in tourProjects relies on that.
    std::memset(&p, 0, sizeof(p));
    std::strncpy(p.Name, name, sizeof(p.Name));
    p.StayTime = stay;
    p.WindowMode = mode;
    return p;
}

}  // namespace

class TestTourExports : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void createViewProject();
    void refusedViewProjects_data();
    void refusedViewProjects();
    void longNameKeepsItsFirst64Bytes();
    void fullPageOf64Windows();
    void walkAndRemoveViewProjects();
    void tourProjects();
    void startAndStopTour();
    void tourFillsItsPage();

private:
    QTemporaryDir m_home;
};

void TestTourExports::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    SetPingFunctionForTest(&NoPing);
    CLoginDeviceMdl::SetWorkersEnabled(false);
    // The overrides are in place before Kalvo_Client_Init.
    for (int id : {kModuleMonitor, kModuleConfigure, kModuleLogin})
        CLogicMdl::SetModuleOverride(id, [](CProcessBase* r) { return new CSilentModule(r); });
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    // The handles are made-up, distinct and non-null: window 3 gets 0x1003. This suits cases that
    // look only at window state and never at a picture.
    for (int n = 0; n < 256; ++n)
        Kalvo_Client_CreatePlayWindow(n, reinterpret_cast<void*>(intptr_t(0x1000 + n)), 0);
}

void TestTourExports::init()
{
    // The tour ends first, so that it cannot open windows or read the store while both are being
    // emptied.
    Kalvo_Client_StopTour();
    // Every case starts from empty stores.
    Kalvo_ProjectInfo view;
    QList<int32_t> ids;
    // The ids are collected before anything is removed, so the walk never runs over a list that is
    // changing under it.
    for (int32_t r = Kalvo_Client_GetFirstViewProject(&view); r == 1; r = Kalvo_Client_GetNextViewProject(&view))
        ids.append(view.ProjectID);
    for (int32_t id : ids)
        QCOMPARE(Kalvo_Client_RemoveViewProject(id), 1);
    TourProjectInfo tour;
    ids.clear();
    for (int32_t r = Kalvo_Client_GetFirstTourProject(&tour); r == 1; r = Kalvo_Client_GetNextTourProject(&tour))
        ids.append(tour.TourIndex);
    for (int32_t id : ids)
        QCOMPARE(Kalvo_Client_RemoveTourProject(id), 1);
    // Windows keep their preview from one case to the next unless they are reset here.
    for (int n = 0; n < 256; ++n)
        Wnd(n)->Reset();
    // Cleared last, because the removals above report (3, 22) themselves and would show up in the
    // next case's list.
    QMutexLocker l(&g_lock);
    g_calls.clear();
}

void TestTourExports::cleanupTestCase()
{
    // Tear-down ends a running tour, which must not wait on the handle it ends with.
    TourProjectInfo p = TourProject("last", 0, 2);
    p.Windows[0] = {1, {}, 21, 0, 0};
    QCOMPARE(Kalvo_Client_AppendTourProject(&p), 1);
    QCOMPARE(Kalvo_Client_StartTour(0), 1);
    QTRY_VERIFY(Calls().size() >= 2);
    Kalvo_Client_UnInit();
    CLogicMdl::ClearModuleOverrides();
}

void TestTourExports::createViewProject()
{
    Previewing(3, 21, 2, 1);
    Previewing(7, 22, 0, 0);
    // A window whose open failed, and one outside the range: not saved.
    Previewing(5, 23, 1, 0);
    // Window 5 keeps its device but no longer counts as open, which is what CreateViewProject must
    // go by.
    Wnd(5)->SetOpenFlag(0);
    // First 0 and count 16 cover windows 0 to 15, so 16 is the nearest window that must be left
    // out.
    Previewing(16, 24, 0, 0);

    // The ids 1 and 2 are spelled out because this is the first case to run; later cases ask only
    // for an id above zero.
    QCOMPARE(Kalvo_Client_CreateViewProject("hall", 0, 16), 1);
    Kalvo_ProjectInfo p;
    QCOMPARE(Kalvo_Client_GetViewProject(1, &p), 1);
    QCOMPARE(QByteArray(p.Name), QByteArray("hall"));
    QCOMPARE(p.WindowMode, 16);
    for (int i = 0; i < 64; ++i) {
        const Kalvo_ProjectWindow& w = p.Windows[i];
        if (i == 3)
            QCOMPARE((QList<int>{w.Valid, w.DeviceID, w.Channel, w.Stream}), (QList<int>{1, 21, 2, 1}));
        else if (i == 7)
            QCOMPARE((QList<int>{w.Valid, w.DeviceID, w.Channel, w.Stream}), (QList<int>{1, 22, 0, 0}));
        else
            QVERIFY2(w.Valid == 0 && w.DeviceID == 0, qPrintable(QString::number(i)));
    }

    // The same name with other windows; the case of a letter makes another name.
    Wnd(3)->Reset();
    // Window 7 is open and lies in the range, so only the name can be the cause of -33. The next
    // call gets id 2, so the refused one used up no id.
    QCOMPARE(Kalvo_Client_CreateViewProject("hall", 7, 1), -33);
    QCOMPARE(Kalvo_Client_CreateViewProject("Hall", 7, 1), 2);
    QCOMPARE(Kalvo_Client_GetViewProject(2, &p), 1);
    // Windows are stored relative to the first one asked for: window 7 with first 7 lands in entry
    // 7 - 7 = 0.
    QCOMPARE(p.Windows[0].DeviceID, 22);
    QCOMPARE(Kalvo_Client_RemoveViewProject(1), 1);
    QCOMPARE(Kalvo_Client_RemoveViewProject(2), 1);
}

// Two kinds of refusal are told apart: -1 for arguments that are not acceptable, and -23 for an
// acceptable range in which no window is open.
void TestTourExports::refusedViewProjects_data()
{
    QTest::addColumn<bool>("nullName");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("result");
    QTest::newRow("null name") << true << 0 << 4 << -1;
    QTest::newRow("negative first") << false << -1 << 4 << -1;
    QTest::newRow("negative count") << false << 0 << -1 << -1;
    // 490 + 10 = 500 is already refused, while 300 + 10 = 310 further down passes the range check
    // and fails only for want of an open window.
    QTest::newRow("reaches window 500") << false << 490 << 10 << -1;
    QTest::newRow("more than 64 windows") << false << 0 << 65 << -1;
    QTest::newRow("no window") << false << 0 << 0 << -23;
    QTest::newRow("nothing open in range") << false << 8 << 8 << -23;
    QTest::newRow("beyond the live windows") << false << 300 << 10 << -23;
}

void TestTourExports::refusedViewProjects()
{
    QFETCH(bool, nullName);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, result);
    // Window 0 is open in the rows that start there, so their -1 cannot come from an empty range.
    // The row for windows 8 to 15 lies between the two open ones.
    Previewing(0, 21, 0, 0);
    Previewing(70, 21, 1, 0);
    QCOMPARE(Kalvo_Client_CreateViewProject(nullName ? nullptr : "refused", first, count), result);
    Kalvo_ProjectInfo p;
    // -2 on the first step of a walk means an empty store: a refused call must leave nothing
    // behind.
    QCOMPARE(Kalvo_Client_GetFirstViewProject(&p), -2);
}

void TestTourExports::longNameKeepsItsFirst64Bytes()
{
    const QByteArray name(70, 'n');
    Previewing(0, 21, 0, 0);
    const int32_t id = Kalvo_Client_CreateViewProject(name.constData(), 0, 1);
    QVERIFY(id > 0);
    Kalvo_ProjectInfo p;
    QCOMPARE(Kalvo_Client_GetViewProject(id, &p), 1);
    // The 64 bytes fill the field and leave no room for a terminator, so the length is passed.
    // Reading p.Name as a plain C string would run past its end.
    QCOMPARE(QByteArray(p.Name, 64), name.left(64));
    // Shows that the six bytes cut from the 70 did not spill into this field.
    QCOMPARE(p.Reserved68, 0);
    QCOMPARE(Kalvo_Client_RemoveViewProject(id), 1);
}

void TestTourExports::fullPageOf64Windows()
{
    // Windows 64 and 127 are the two ends of the page: 64 - 64 = 0 and 127 - 64 = 63, the last
    // entry of the record. 64 is also the largest count accepted, as 65 is refused above.
    Previewing(64, 21, 0, 0);
    Previewing(127, 22, 3, 1);
    const int32_t id = Kalvo_Client_CreateViewProject("page", 64, 64);
    QVERIFY(id > 0);
    Kalvo_ProjectInfo p;
    QCOMPARE(Kalvo_Client_GetViewProject(id, &p), 1);
    QCOMPARE(p.WindowMode, 64);
    QCOMPARE(p.Windows[0].DeviceID, 21);
    QCOMPARE((QList<int>{p.Windows[63].Valid, p.Windows[63].DeviceID, p.Windows[63].Channel}),
             (QList<int>{1, 22, 3}));
    QCOMPARE(Kalvo_Client_RemoveViewProject(id), 1);
}

void TestTourExports::walkAndRemoveViewProjects()
{
    Kalvo_ProjectInfo p;
    QCOMPARE(Kalvo_Client_GetFirstViewProject(nullptr), -1);
    QCOMPARE(Kalvo_Client_GetNextViewProject(nullptr), -1);
    QCOMPARE(Kalvo_Client_GetViewProject(1, nullptr), -1);
    QCOMPARE(Kalvo_Client_GetFirstViewProject(&p), -2);

    Previewing(0, 21, 0, 0);
    const int32_t a = Kalvo_Client_CreateViewProject("a", 0, 1);
    // Both projects save the same window; only the name has to be different.
    const int32_t b = Kalvo_Client_CreateViewProject("b", 0, 1);
    QVERIFY(a > 0 && b > a);
    QCOMPARE(Kalvo_Client_GetFirstViewProject(&p), 1);
    QCOMPARE(p.ProjectID, a);
    QCOMPARE(Kalvo_Client_GetNextViewProject(&p), 1);
    QCOMPARE(p.ProjectID, b);
    QCOMPARE(Kalvo_Client_GetNextViewProject(&p), -2);
    // First restarts the walk.
    QCOMPARE(Kalvo_Client_GetFirstViewProject(&p), 1);
    QCOMPARE(p.ProjectID, a);

    QCOMPARE(Kalvo_Client_RemoveViewProject(a), 1);
    // Compared without waiting, so the callback must have run before RemoveViewProject returns.
    // The removed record travels in v4 and is checked through g_removed.
    QCOMPARE(Calls(), (QList<QList<qint64>>{{3, 22, -1, -1, -1}}));
    QCOMPARE(g_removed.ProjectID, a);
    // An unknown id gives 0, unlike -1 for a null record and -2 for the end of a walk.
    QCOMPARE(Kalvo_Client_GetViewProject(a, &p), 0);
    // Unknown ids are removed all the same, without a callback.
    QCOMPARE(Kalvo_Client_RemoveViewProject(a), 1);
    QCOMPARE(Calls().size(), 1);
    QCOMPARE(Kalvo_Client_RemoveViewProject(b), 1);
}

void TestTourExports::tourProjects()
{
    TourProjectInfo p;
    QCOMPARE(Kalvo_Client_GetTourProjectsCount(), 0);
    QCOMPARE(Kalvo_Client_GetFirstTourProject(&p), -2);
    QCOMPARE(Kalvo_Client_GetFirstTourProject(nullptr), -1);
    QCOMPARE(Kalvo_Client_GetNextTourProject(nullptr), -1);
    QCOMPARE(Kalvo_Client_GetTourProject(1, nullptr), -1);
    // Append reports a null record with 0, where the getters above use -1.
    QCOMPARE(Kalvo_Client_AppendTourProject(nullptr), 0);

    TourProjectInfo a = TourProject("first", 10, 4);
    // The third value is the device and the fourth the channel.
    a.Windows[2] = {1, {}, 21, 1, 1};
    QCOMPARE(Kalvo_Client_AppendTourProject(&a), 1);
    // Append writes the new index into the caller's record, which is how a and b can be used for
    // lookups below.
    QVERIFY(a.TourIndex > 0);
    TourProjectInfo b = TourProject("second", 20, 9);
    QCOMPARE(Kalvo_Client_AppendTourProject(&b), 1);
    QVERIFY(b.TourIndex > a.TourIndex);
    QCOMPARE(Kalvo_Client_GetTourProjectsCount(), 2);

    QCOMPARE(Kalvo_Client_GetTourProject(a.TourIndex, &p), 1);
    // Compares every byte, including the index that Append filled in and the zeroed entries.
    QCOMPARE(std::memcmp(&p, &a, sizeof(p)), 0);
    QCOMPARE(Kalvo_Client_GetTourProject(b.TourIndex + 1, &p), 0);

    QCOMPARE(Kalvo_Client_GetFirstTourProject(&p), 1);
    QCOMPARE(p.TourIndex, a.TourIndex);
    QCOMPARE(Kalvo_Client_GetNextTourProject(&p), 1);
    QCOMPARE(QByteArray(p.Name), QByteArray("second"));
    QCOMPARE(Kalvo_Client_GetNextTourProject(&p), -2);

    b.StayTime = 30;
    b.Windows[0] = {1, {}, 22, 0, 0};
    QCOMPARE(Kalvo_Client_EditTourProject(b.TourIndex, &b), 1);
    QCOMPARE(Kalvo_Client_GetTourProject(b.TourIndex, &p), 1);
    QCOMPARE(p.StayTime, 30);
    QCOMPARE(p.Windows[0].DeviceID, 22);
    // Editing an unknown index must not add a project: the count is back at 0 once a and b are
    // removed.
    QCOMPARE(Kalvo_Client_EditTourProject(b.TourIndex + 1, &b), 0);

    QCOMPARE(Kalvo_Client_RemoveTourProject(a.TourIndex), 1);
    QCOMPARE(Kalvo_Client_RemoveTourProject(b.TourIndex), 1);
    QCOMPARE(Kalvo_Client_GetTourProjectsCount(), 0);
}

void TestTourExports::startAndStopTour()
{
    QCOMPARE(Kalvo_Client_IsTouring(), 0);
    Previewing(3, 21, 0, 0);
    // Nothing stored: the tour runs all the same, on an emptied page.
    QCOMPARE(Kalvo_Client_StartTour(0), 1);
    QCOMPARE(Kalvo_Client_IsTouring(), 1);
    // StartTour has closed the preview opened in window 3 by the time it returns.
    QCOMPARE(Kalvo_Client_IsWindowPlaying(3), uint8_t(0));

    // Opened while the tour is running, to show that StopTour closes windows the tour did not open
    // itself.
    Previewing(200, 22, 0, 0);
    QCOMPARE(Kalvo_Client_StopTour(), 1);
    QCOMPARE(Kalvo_Client_IsTouring(), 0);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(200), uint8_t(0));
    // With no project to show, no layout change may be reported.
    QVERIFY(Calls().isEmpty());
}

void TestTourExports::tourFillsItsPage()
{
    // A stay of 600 seconds cannot run out during the case, so a second (3, 17) can come only from
    // the restart below.
    TourProjectInfo p = TourProject("page", 600, 6);
    p.Windows[0] = {1, {}, 21, 0, 0};
    p.Windows[1] = {1, {}, 22, 3, 1};
    QCOMPARE(Kalvo_Client_AppendTourProject(&p), 1);

    // The tour starts at window 64, so entries 0 and 1 of the project belong in windows 64 and 65.
    QCOMPARE(Kalvo_Client_StartTour(64), 1);
    QTRY_COMPARE(Calls(), (QList<QList<qint64>>{{3, 17, 0, 0, 6}}));
    // The layout event may be seen before the windows are open, hence the second wait. Window 64
    // is then read without one, which counts on the entries being opened in order.
    QTRY_COMPARE(Kalvo_Client_IsWindowPlaying(65), uint8_t(1));
    int32_t device = 0, channel = 0;
    Kalvo_Client_GetWndChannelInfo(64, &device, &channel);
    QCOMPARE((QList<int>{device, channel}), (QList<int>{21, 0}));
    Kalvo_Client_GetWndChannelInfo(65, &device, &channel);
    QCOMPARE((QList<int>{device, channel}), (QList<int>{22, 3}));
    for (int n = 0; n < 256; ++n) {
        if (n != 64 && n != 65)
            QVERIFY2(!Kalvo_Client_IsWindowPlaying(n), qPrintable(QString::number(n)));
    }

    // A restart shows the first project again at once, though its stay has not run out.
    QCOMPARE(Kalvo_Client_StartTour(64), 1);
    QTRY_COMPARE(Calls().size(), 2);
    QTRY_COMPARE(Kalvo_Client_IsWindowPlaying(64), uint8_t(1));
    QCOMPARE(Kalvo_Client_StopTour(), 1);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(64), uint8_t(0));
    QCOMPARE(Kalvo_Client_RemoveTourProject(p.TourIndex), 1);
}

// No GUI application is needed, as the window handles here are only numbers.
QTEST_GUILESS_MAIN(TestTourExports)
#include "tst_tourexports.moc"
