// Exports: saved view projects, tour projects and the preview tour.
#include <cstring>

#include "ccallbackcenter.h"
#include "cmonitorhandle.h"
#include "ctourinfomanager.h"
#include "cviewprojectinfomanager.h"
#include "fixedtext.h"
#include "kalvo_client.h"
#include "librarystate.h"
#include "tourprojectinfo.h"

namespace {

// Window numbers of a view project stay below this.
constexpr int32_t kWindowLimit = 500;
// Bounds the loop that fills a project's Windows array. It must not exceed the number of entries
// there, or a large count would write past the record.
constexpr int kProjectWindows = 64;
// Taken from the field itself, so the copy in CreateViewProject follows if the record's name
// changes width.
constexpr size_t kNameWidth = sizeof(Kalvo_ProjectInfo::Name);

CViewProjectInfoManager* Views()
{
    return CViewProjectInfoManager::GetInstance();
}

CTourInfoManager* Tours()
{
    return CTourInfoManager::GetInstance();
}

// 1 copied, -1 no record to copy into, -2 the walk found nothing.
int32_t Walked(bool copied, const void* out)
{
    // Tested before copied, because the walking exports pass false for a null record too. In the
    // other order a null record would answer -2, as if the list had ended.
    if (!out)
        return -1;
    return copied ? 1 : -2;
}

}  // namespace

// Saves which device, channel and stream each open window in a range shows, under a new name.
// Arguments are checked first (-1), then the name (-33), then whether there is anything to save
// (-23), so a taken name is reported even when no window is open. The finished record goes to the
// view manager, whose result is returned.
KALVO_API int32_t Kalvo_Client_CreateViewProject(const char* name, int32_t first, int32_t count)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // More windows than the record's entries are refused rather than written past it.
    if (!name || first < 0 || count < 0 || count > kProjectWindows || first + count >= kWindowLimit)
        return -1;
    if (Views()->FindViewProjectByName(name))
        return -33;

    Kalvo_ProjectInfo project;
    // Windows skipped by the loop are not written, so this is what leaves their Valid at 0.
    std::memset(&project, 0, sizeof(project));
    fixedtext::PutWhole(project.Name, kNameWidth, fixedtext::Bytes(name, kNameWidth));
    project.WindowMode = count;
    // A count of 0 passes the range check above and ends here, with the same code as a range
    // without an open window.
    if (count < 1)
        return -23;

    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    bool any = false;
    for (int32_t i = 0; i < count; ++i) {
        PlayWndInfo* w = hub->GetLiveWnd(first + i);
        if (!w || w->GetOpenFlag() != 1)
            continue;
        // The slot is counted from the start of the range, not by window number: with first 16,
        // window 18 goes into slot 2. A closed window leaves a gap, so the layout is kept.
        Kalvo_ProjectWindow& entry = project.Windows[i];
        entry.Valid = 1;
        entry.DeviceID = w->GetDeviceId();
        entry.Channel = w->GetChannel();
        entry.Stream = w->GetStream();
        any = true;
    }
    // A project in which no window was open is refused rather than saved empty.
    if (!any)
        return -23;
    return Views()->CreateViewProject(&project);
}

KALVO_API int32_t Kalvo_Client_GetFirstViewProject(Kalvo_ProjectInfo* project)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // The test in front keeps a null record from the manager; Walked then turns the outcome into
    // 1, -1 or -2.
    return Walked(project && Views()->GetFirstViewProject(project), project);
}

KALVO_API int32_t Kalvo_Client_GetNextViewProject(Kalvo_ProjectInfo* project)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return Walked(project && Views()->GetNextViewProject(project), project);
}

KALVO_API int32_t Kalvo_Client_GetViewProject(int32_t id, Kalvo_ProjectInfo* project)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!project)
        return -1;
    // An id that gives no project answers 0 here, where the walking exports answer -2.
    return Views()->GetViewProject(id, project) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_RemoveViewProject(int32_t id)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return Views()->RemoveViewProject(id);
}

KALVO_API int32_t Kalvo_Client_GetTourProjectsCount(void)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return Tours()->GetTourProjectsCount();
}

KALVO_API int32_t Kalvo_Client_GetFirstTourProject(TourProjectInfo* project)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return Walked(project && Tours()->GetFirstTourProject(project), project);
}

KALVO_API int32_t Kalvo_Client_GetNextTourProject(TourProjectInfo* project)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return Walked(project && Tours()->GetNextTourProject(project), project);
}

KALVO_API int32_t Kalvo_Client_GetTourProject(int32_t index, TourProjectInfo* project)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!project)
        return -1;
    // Uses the codes of GetViewProject: 1 copied, 0 not found, -1 no record to fill.
    return Tours()->GetTourProject(index, project) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_AppendTourProject(TourProjectInfo* project)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // The record is passed on unchecked and is not const, so the manager may write into it.
    // EditTourProject takes a const one.
    return Tours()->AppendTourProject(project);
}

KALVO_API int32_t Kalvo_Client_EditTourProject(int32_t index, const TourProjectInfo* project)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return Tours()->EditTourProject(index, project);
}

KALVO_API int32_t Kalvo_Client_RemoveTourProject(int32_t index)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return Tours()->RemoveTourProject(index);
}

KALVO_API int32_t Kalvo_Client_StartTour(int32_t first)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    CMonitorHandle::GetInstance()->StartTour(first);
    // Tells that the start was passed on; IsTouring reports the state itself.
    return 1;
}

KALVO_API int32_t Kalvo_Client_StopTour(void)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    CMonitorHandle::GetInstance()->StopTour();
    return 1;
}

KALVO_API int32_t Kalvo_Client_IsTouring(void)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // Start and stop go to the monitor handle, but the state is read from the callback hub.
    // Exactly 1 counts as touring, and any other value there gives 0.
    return CCallbackCenter::GetInstance()->GetTouring() == 1 ? 1 : 0;
}
