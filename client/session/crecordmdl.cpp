/*
 * Keeps local recording within the free disk space, using three threads. The disk thread copies
 * the folder list and reserve from CRecordSettingTable, measures without its lock, then writes
 * back the measurement, folder and ready flag. It starts the recycle thread when room runs short
 * and the plan thread once a roomy folder is found. The plan thread acts only while the ready flag
 * is set. Both loops sleep in Pause, which shares stopFlag and m_passWanted under m_pauseLock, so
 * a stop or a request to measure cuts the sleep short.
 */
#include "crecordmdl.h"

#include <QDateTime>

#include <chrono>

#include "ceventsink.h"
#include "cmythread.h"
#include "crecordsettingtable.h"
#include "cstoragemanager.h"
#include "diskspace.h"
#include "messagenames.h"
#include "modulemessage.h"

namespace {
// Pauses in milliseconds, shared by all instances; atomic because SetPeriodsForTest may change
// them while the loops read them.
std::atomic<int> g_passMs{1000};
std::atomic<int> g_noDiskMs{5000};
std::atomic<int> g_planMs{5000};

void RecycleOldest()
{
    // The list is copied so that the deletion, which may take long, runs without the settings'
    // lock.
    QList<QByteArray> disks;
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        disks = settings->disks;
    }
    CStorageManager::GetInstance()->DeleteOldestRecordFiles(disks);
}

CRecordMdl::Actions Completed(CRecordMdl::Actions actions)
{
    // Filling the empty slots here lets the loops call them unchecked: calling an empty
    // std::function throws. The default returns 0 ended recordings, so DiskPass then sends no
    // disk-full text.
    if (!actions.stopAllRecord)
        actions.stopAllRecord = [] { return 0; };
    if (!actions.recycle)
        actions.recycle = &RecycleOldest;
    if (!actions.startPlanRecord)
        actions.startPlanRecord = [](int32_t, const QByteArray&) {};
    if (!actions.stopPlanRecord)
        actions.stopPlanRecord = [](int32_t) {};
    return actions;
}
}  // namespace

CRecordMdl::CRecordMdl(CProcessBase* parent, Actions actions)
    : CProcessBase(parent, false)
    , planThread(new CMyThread)
    , diskThread(new CMyThread)
    , recycleThread(new CMyThread)
    , m_actions(Completed(std::move(actions)))
{
    // The threads get a bare pointer to this object, so they must have ended before it goes; the
    // destructor waits for them first.
    planThread->SetThreadFunc(&CRecordMdl::PlanLoop, reinterpret_cast<intptr_t>(this));
    diskThread->SetThreadFunc(&CRecordMdl::DiskLoop, reinterpret_cast<intptr_t>(this));
    recycleThread->SetThreadFunc(&CRecordMdl::RecycleOnce, reinterpret_cast<intptr_t>(this));
    // Only the disk watch starts here, once every member is set up. DiskPass starts the other two
    // when they are needed.
    diskThread->start(QThread::InheritPriority);
}

CRecordMdl::~CRecordMdl()
{
    stopRecordThread();
    delete planThread;
    delete diskThread;
    delete recycleThread;
}

void CRecordMdl::stopRecordThread()
{
    {
        // Set under the lock: otherwise the flag could change between a sleeper's check and its
        // sleep, the wake-up would be lost and the stop would last a whole pause.
        std::lock_guard lock(m_pauseLock);
        stopFlag = true;
    }
    m_pauseWake.notify_all();
    // The disk thread is awaited first because it is the one that starts the others; after it has
    // ended, neither can be started again behind these waits.
    diskThread->wait();
    planThread->wait();
    recycleThread->wait();
}

void CRecordMdl::startRecordThread()
{
    if (diskThread->isRunning())
        return;
    // Must be cleared before the start, or DiskLoop would end at once. The plan thread returns
    // with the first pass that finds a roomy disk.
    stopFlag = false;
    diskThread->start(QThread::InheritPriority);
}

qint64 CRecordMdl::DiskRoom(const QByteArray& disk, qint64 reserve)
{
    // A negative measurement is raised to 0 before the reserve comes off: with a reserve of 500, a
    // result of -1 gives -500 and 3000 free MiB give 2500.
    return qMax<qint64>(torvik::FreeSpaceMiB(disk), 0) - reserve;
}

void CRecordMdl::SetPeriodsForTest(int passMs, int noDiskMs, int planMs)
{
    if (passMs > 0)
        g_passMs = passMs;
    if (noDiskMs > 0)
        g_noDiskMs = noDiskMs;
    if (planMs > 0)
        g_planMs = planMs;
}

bool CRecordMdl::Pause(int ms, bool* wake)
{
    std::unique_lock lock(m_pauseLock);
    // The condition is tested before sleeping too, so a request made during a pass ends the next
    // pause at once. Without a wake flag only a stop ends it early.
    m_pauseWake.wait_for(lock, std::chrono::milliseconds(ms), [this, wake] { return stopFlag || (wake && *wake); });
    // Cleared under the same lock that sets it; requests made before this point merge into one
    // pass.
    if (wake)
        *wake = false;
    return !stopFlag;
}

void CRecordMdl::MeasureSoon()
{
    {
        std::lock_guard lock(m_pauseLock);
        m_passWanted = true;
    }
    // The plan thread may sleep on the same condition, so waking just one thread could miss the
    // disk watch.
    m_pauseWake.notify_all();
}

int32_t CRecordMdl::DiskLoop(intptr_t user)
{
    auto* self = reinterpret_cast<CRecordMdl*>(user);
    while (!self->stopFlag) {
        const int wait = self->DiskPass();
        ++self->m_passes;
        if (!self->Pause(wait, &self->m_passWanted))
            break;
    }
    return 0;
}

CRecordMdl::DiskChoice CRecordMdl::ChooseDisk(const QList<QByteArray>& disks, qint64 reserve)
{
    DiskChoice choice;
    bool remembered = false;
    for (const QByteArray& disk : disks) {
        const qint64 room = DiskRoom(disk, reserve);
        // With a reserve of 500, free space of 1200, 900 and 5000 MiB gives rooms of 700, 400 and
        // 4500: the third is returned as roomy. Without it the second wins, as each later disk
        // with some room replaces the former. Exactly 1024 is not roomy.
        if (room > kRoomMiB)
            return {disk, room, true};
        if (room > 0) {
            choice = {disk, room, false};
            remembered = true;
        } else if (!remembered) {
            choice.room = room;
        }
    }
    return choice;
}

int CRecordMdl::DiskPass()
{
    CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
    int wait = g_passMs.load();
    bool stop = false;
    bool noRoom = false;
    QList<QByteArray> disks;
    int reserve = 0;
    {
        QMutexLocker lock(&settings->Mutex());
        disks = settings->disks;
        reserve = settings->leaveSpace;
    }
    // Measured without the settings' lock, which the window program takes: a disk slow
    // to answer holds up nobody but this thread.
    const DiskChoice choice = disks.isEmpty() ? DiskChoice{} : ChooseDisk(disks, reserve);
    {
        QMutexLocker lock(&settings->Mutex());
        if (settings->disks != disks || settings->leaveSpace != reserve)
            return 0;  // changed while measured: again at once
        if (settings->disks.isEmpty()) {
            settings->measured.reset();
            // Recordings are stopped only on the first pass after the list became empty; later
            // passes find the flag clear and just wait.
            if (m_lookedAtDisks) {
                settings->ready = false;
                stop = true;
            }
            m_lookedAtDisks = false;
            wait = g_noDiskMs.load();
        } else {
            m_lookedAtDisks = true;
            settings->measured = CRecordSettingTable::Measure{disks, reserve, choice.disk, choice.room};
            // With the default period the next pass comes after 2000 ms instead of 1000.
            if (choice.room <= 0) {
                settings->ready = false;
                stop = noRoom = true;
                NotifyNoRoom();
                // The pause that follows a full disk is taken after the lock is released.
                wait += g_passMs.load();
            }
            // Recycling also runs while 1 to 1024 MiB are left, so space can be won back before
            // recording has to stop. A run still under way is not started twice.
            if (settings->isCover && choice.room <= kRoomMiB && !recycleThread->isRunning())
                recycleThread->start(QThread::InheritPriority);
            // With some room but not a roomy disk, folder and ready flag stay as they were:
            // running recordings go on, but a stopped watch does not resume until more than 1024
            // MiB are free.
            if (choice.roomy) {
                settings->recordFolder = CRecordSettingTable::PlanFolderOf(choice.disk);
                settings->ready = true;
                // Also after a restart of the watch, when the folder is still the same.
                if (!planThread->isRunning())
                    planThread->start(QThread::InheritPriority);
            }
        }
    }
    // The stops take the window records and reach the user callback: not under the
    // settings. No plan starts meanwhile, the ready flag being clear.
    if (stop) {
        const int ended = m_actions.stopAllRecord();
        // Each pass finds the disk full again; the operator hears it once.
        if (noRoom && ended > 0 && !m_toldNoRoom) {
            m_toldNoRoom = true;
            CEventSink::Fire(cb::kLocalFailure, 0, 0, intptr_t(sizeof kDiskFullText - 1),
                             reinterpret_cast<intptr_t>(kDiskFullText));
        }
    }
    // A completed pass that does not find the disks full, even one with no disks set, lets the
    // text be sent again next time.
    if (!noRoom)
        m_toldNoRoom = false;
    return wait;
}

void CRecordMdl::NotifyNoRoom()
{
    // Sent on every pass that finds no room, unlike the operator's text, which goes out once.
    ModuleMessage m;
    m.w[msgword::kCode] = msgcode::kRecordDiskFull;
    m.w[msgword::kKind] = kKindNotify;
    m.w[ModuleMessage::kSenderWord] = kModuleMonitor;
    m.w[ModuleMessage::kTargetWord] = kModuleUpper;
    SendModuleMessage(m);
}

int32_t CRecordMdl::PlanLoop(intptr_t user)
{
    auto* self = reinterpret_cast<CRecordMdl*>(user);
    // Plans are applied before the first pause, so a due recording need not wait a full period.
    // Pause gets no wake flag here: MeasureSoon does not hurry the plans.
    do {
        self->ApplyPlans();
    } while (!self->stopFlag && self->Pause(g_planMs.load()));
    return 0;
}

void CRecordMdl::ApplyPlans()
{
    CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
    QMutexLocker lock(&settings->Mutex());
    // While the flag is clear plans are left alone; DiskPass has already asked for all recordings
    // to stop.
    if (!settings->ready)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [window, plan] : settings->plans) {
        // The request is repeated on each pass whatever the window is doing, so the actions must
        // accept a start for a window already recording and a stop for an idle one.
        if (PlanRecordsAt(plan, now))
            m_actions.startPlanRecord(plan.window, settings->recordFolder);
        else
            m_actions.stopPlanRecord(plan.window);
    }
}

int32_t CRecordMdl::RecycleOnce(intptr_t user)
{
    // One run per thread start; DiskPass starts the thread again as long as room stays short.
    auto* self = reinterpret_cast<CRecordMdl*>(user);
    if (self->m_actions.recycle)
        self->m_actions.recycle();
    return 0;
}
