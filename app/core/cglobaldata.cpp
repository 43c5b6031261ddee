/*
 * Keeps the live view's lists of panes and carries the open pages from one run to the next through
 * preview.xml. loadPreviewXml puts remembered panes into the resume list, not the playing list,
 * and takeResume later hands them out one by one as their devices return. savePreviewXml works the
 * other way, from the playing list and the two page arrays, so these have to be up to date before
 * it runs. Panes are found by walking the lists in the order they were added. The skin path stands
 * apart, with a lock of its own.
 */
#include "cglobaldata.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <tinyxml2.h>

#include <algorithm>
#include <cstdint>

#include "functionids.h"
#include "imainwindowpages.h"
#include "xmlfile.h"

namespace {

// A remembered layout is a few kilobytes; anything much larger is not ours.
constexpr qint64 kMaxPreviewFileBytes = 4 * 1024 * 1024;
const char kPreviewFile[] = "preview.xml";

QMutex g_skinLock;
QString g_skinPath;

// An absent or unreadable attribute reads as 0; a number outside 32 bits as -1,
// which no page, window, channel or stream is.
int IntAttribute(const tinyxml2::XMLElement* e, const char* name)
{
    // The query leaves value untouched when it fails, so this start value is what an absent
    // attribute returns.
    int64_t value = 0;
    e->QueryInt64Attribute(name, &value);
    return value < INT32_MIN || value > INT32_MAX ? -1 : int(value);
}

// DeviceID is written unsigned: its 32 bits are the id.
int32_t DeviceIdAttribute(const tinyxml2::XMLElement* e)
{
    int64_t value = 0;
    e->QueryInt64Attribute("DeviceID", &value);
    // Takes both spellings of an id: 4294967295 and -1 both give -1, while 4294967296 does not fit
    // in 32 bits and gives 0. savePreviewXml writes the unsigned form, which comes back here as
    // the same id.
    return value < INT32_MIN || value > UINT32_MAX ? 0 : int32_t(uint32_t(uint64_t(value)));
}

// Guards the indexes into m_pageOpened and m_pageWndCount, which have kLivePages entries.
bool ValidPage(int page)
{
    return page >= 0 && page < CGlobalData::kLivePages;
}

}  // namespace

QString getSkinPath()
{
    // The returned copy is made before the lock is let go, so the caller holds a string of its own
    // that a later setSkinPath does not touch.
    QMutexLocker lock(&g_skinLock);
    return g_skinPath;
}

void setSkinPath(const QString& folder)
{
    QMutexLocker lock(&g_skinLock);
    g_skinPath = folder;
}

CGlobalData* CGlobalData::instance()
{
    // Allocated and not deleted, so no destructor runs for it at exit, when other objects it might
    // need may be gone.
    static CGlobalData* const theInstance = new CGlobalData;
    return theInstance;
}

CGlobalData::CGlobalData(QObject* parent)
    : QObject(parent)
{
}

// Does not look for an entry of the same window. A caller that reuses a window removes the old
// entry first, as CGlobalLogic::openPane does.
void CGlobalData::addPlaying(int32_t device, int32_t channel, int32_t window, int32_t stream, bool record,
                             bool audio)
{
    m_playing.append(PlayWndRecord{device, channel, window, stream, record, audio});
}

void CGlobalData::removePlayingByWnd(int32_t window)
{
    m_playing.removeIf([window](const PlayWndRecord& r) { return r.WndNo == window; });
}

void CGlobalData::removePlayingByChannel(int32_t device, int32_t channel)
{
    // One channel may be shown in several windows, and all its entries go.
    m_playing.removeIf([=](const PlayWndRecord& r) { return r.DeviceID == device && r.Channel == channel; });
}

// Writes window and stream only when an entry is found; either may be null if the caller does not
// need it. Since the entry leaves the list, a second call for the same channel finds the next one
// or nothing.
bool CGlobalData::takeResume(int32_t device, int32_t channel, int32_t* window, int32_t* stream)
{
    for (qsizetype i = 0; i < m_resume.size(); ++i) {
        const PlayWndRecord& r = m_resume[i];
        if (r.DeviceID == device && r.Channel == channel) {
            if (window)
                *window = r.WndNo;
            if (stream)
                *stream = r.Stream;
            // r refers into the list and is invalid after this, so the results are copied out
            // first and the loop is left at once.
            m_resume.removeAt(i);
            return true;
        }
    }
    return false;
}

void CGlobalData::addReconnect(const PlayWndRecord& record)
{
    m_reconnect.append(record);
}

// Unlike takeResume this leaves the entry in place. The caller drops it with removeReconnect once
// it has acted on it.
bool CGlobalData::findReconnect(int32_t device, int32_t channel, int32_t* window, int32_t* stream) const
{
    for (const PlayWndRecord& r : m_reconnect) {
        if (r.DeviceID == device && r.Channel == channel) {
            if (window)
                *window = r.WndNo;
            if (stream)
                *stream = r.Stream;
            return true;
        }
    }
    return false;
}

void CGlobalData::removeReconnect(int32_t device, int32_t channel)
{
    m_reconnect.removeIf([=](const PlayWndRecord& r) { return r.DeviceID == device && r.Channel == channel; });
}

void CGlobalData::insertDeviceState(const DeviceStateRecord& record)
{
    m_deviceStates.emplace(record.DeviceID, record);
}

void CGlobalData::removeDeviceState(int32_t device)
{
    m_deviceStates.erase(device);
}

DeviceStateRecord* CGlobalData::findDeviceState(int32_t device)
{
    const auto it = m_deviceStates.find(device);
    // Map nodes do not move, so the pointer stays good while other ids are added or removed.
    return it == m_deviceStates.end() ? nullptr : &it->second;
}

void CGlobalData::setPageOpened(int page, bool opened)
{
    if (ValidPage(page))
        m_pageOpened[page] = opened;
}

bool CGlobalData::isPageOpened(int page) const
{
    return ValidPage(page) && m_pageOpened[page];
}

void CGlobalData::setPageWndCount(int page, int count)
{
    if (ValidPage(page))
        m_pageWndCount[page] = count;
}

int CGlobalData::getPageWndCount(int page) const
{
    return ValidPage(page) ? m_pageWndCount[page] : 0;
}

void CGlobalData::loadPreviewXml(const QString& folder, IMainWindowPages* mainWindow)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(kPreviewFile));
    // The size is checked before anything is read, so an oversized file is not loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPreviewFileBytes)
        return;
    const QByteArray bytes = file.readAll();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(bytes.constData(), size_t(bytes.size())) != tinyxml2::XML_SUCCESS)
        return;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("preview");
    if (!root)
        return;
    for (const tinyxml2::XMLElement* page = root->FirstChildElement("page"); page;
         page = page->NextSiblingElement("page")) {
        const int pageNo = IntAttribute(page, "PageNo");
        if (!ValidPage(pageNo))
            continue;
        const int wndCount = IntAttribute(page, "WndCount");
        if (mainWindow) {
            mainWindow->openFunction(FunctionId::liveView(pageNo));
            mainWindow->setPageWindowMode(FunctionId::liveView(pageNo), wndCount);
        }
        // Window numbers run through all pages: page 2 holds windows 128 to 191.
        const int firstWindow = pageNo * kPanesPerPage;
        for (const tinyxml2::XMLElement* m = page->FirstChildElement("Monitor"); m;
             m = m->NextSiblingElement("Monitor")) {
            PlayWndRecord r;
            r.WndNo = IntAttribute(m, "WndNo");
            r.DeviceID = DeviceIdAttribute(m);
            r.Channel = IntAttribute(m, "Channel");
            r.Stream = IntAttribute(m, "Stream");
            r.Record = IntAttribute(m, "Record") != 0;
            r.Audio = IntAttribute(m, "Audio") != 0;
            // A pane of another page, or a stream the library does not know, would
            // open video where no pane of this page is.
            if (r.WndNo < firstWindow || r.WndNo >= firstWindow + kPanesPerPage || (r.Stream != 0 && r.Stream != 1))
                continue;
            m_resume.append(r);
        }
    }
}

bool CGlobalData::savePreviewXml(const QString& folder) const
{
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* root = doc.NewElement("preview");
    doc.InsertEndChild(root);
    for (int page = 0; page < kLivePages; ++page) {
        if (!m_pageOpened[page])
            continue;
        tinyxml2::XMLElement* p = doc.NewElement("page");
        p->SetAttribute("PageNo", page);
        p->SetAttribute("WndCount", m_pageWndCount[page]);
        p->SetAttribute("Detach", 0);
        p->SetAttribute("Actived", 0);
        root->InsertEndChild(p);
        for (const PlayWndRecord& r : m_playing) {
            // The sign is tested first because integer division rounds towards zero: -1 / 64 is 0
            // and would put the pane on page 0. Window 70 gives page 1.
            if (r.WndNo < 0 || r.WndNo / kPanesPerPage != page)
                continue;
            tinyxml2::XMLElement* m = doc.NewElement("Monitor");
            m->SetAttribute("WndNo", r.WndNo);
            m->SetAttribute("DeviceID", unsigned(r.DeviceID));
            m->SetAttribute("Channel", r.Channel);
            m->SetAttribute("Stream", r.Stream);
            // Recording and sound are written as off whatever the entry holds.
            m->SetAttribute("Record", 0);
            m->SetAttribute("Audio", 0);
            p->InsertEndChild(m);
        }
    }
    // Makes missing parent folders too and does nothing if the folder exists. Its result is not
    // needed: without a folder the write below fails and reports it.
    QDir().mkpath(folder);
    return xmlfile::Write(folder + QLatin1Char('/') + QLatin1String(kPreviewFile), doc);
}

void CGlobalData::startTourOnFirstPage(IMainWindowPages* mainWindow)
{
    if (!mainWindow)
        return;
    mainWindow->openFunction(FunctionId::LiveView1);
    mainWindow->triggerPageTour(FunctionId::LiveView1);
}
