/*
 * Shows the log kept by a device, one page at a time, and turns its numeric categories and
 * sub-kinds into translated texts. Each search or page move adds an entry to the m_pending queue
 * before the request goes out; records and paging reports come back as signals and are matched to
 * the queue's first entry by device. Only answers to the newest query, known by m_serial, reach
 * the table and buttons; those of older ones are just counted off. The paging buttons work only
 * while the filters equal those of the last search.
 */
#include "cloginfodevice.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <iterator>

#include "cgloballogic.h"
#include "fancymessagebox.h"
#include "recordtext.h"
#include "logtabparts.h"

namespace {

// A query no answer came for within this time (a device that refused the search, or
// went away) no longer holds later answers back.
constexpr qint64 kUnansweredMs = 15000;

// Milliseconds since the first call. Only differences between two readings mean anything, and a
// change of the system's date does not disturb them.
qint64 NowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// How a sub-kind's remark is made: the bracket form with the detail text, with a
// replaced detail text, the sub-kind alone, or nothing.
enum Form { Bracket, SubKindOnly, Empty };

// One row of a sub-kind table; its position in the table is the sub-kind number. The texts are
// untranslated source strings, looked up when shown, so the tables can be compile-time constants.
struct SubKind
{
    const char* text;
    Form form;
    const char* detailFrom = nullptr;  // a detail text equal to this ...
    const char* detailTo = nullptr;    // ... is shown as this (translated)
};

// Order is the mapping here, so an entry put in the middle shifts every later number. Sub-kind 1
// with the detail "TimeChanged" gives "[Time Changed]Check Time", sub-kind 3 just "Recover Time",
// and sub-kind 6 an empty remark.
constexpr SubKind kSystem[] = {
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Shut Down"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Time Changed"), Bracket, "TimeChanged",
     QT_TRANSLATE_NOOP("CLogInfoDevice", "Check Time")},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Modify Time"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Recover Time"), SubKindOnly},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "NTP"), Bracket, "ServerError",
     QT_TRANSLATE_NOOP("CLogInfoDevice", "Server Error")},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Clear Log"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Reboot"), Empty},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Upgrade"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Update"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Set Time"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Nat Server"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Save System State"), Bracket},
};

// Sub-kind 2, "Disk Over", leaves the detail text out of its remark; the others append it after
// the bracket.
constexpr SubKind kStorage[] = {
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Set Driver"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "ClearDriver"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Disk Over"), SubKindOnly},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Disk Changed"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Disk Error"), Bracket},
};

// Sub-kind 1 shows a bare "Logout", whatever detail came with it, while sub-kind 0 gives "[Login]"
// followed by the detail.
constexpr SubKind kUsers[] = {
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Login"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Logout"), SubKindOnly},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Restore"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Add User"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Modify User"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Delete User"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Modify Password"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Add Group"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Delete Group"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "Modify Group"), Bracket},
};

constexpr SubKind kFiles[] = {
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "File Access Error"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "File Search"), Bracket},
    {QT_TRANSLATE_NOOP("CLogInfoDevice", "File Access"), Bracket},
};

// "Unknow" is the text of sub-kind 3 only. Numbers above 3 get no text at all. Each string is also
// its translation key, so a changed spelling needs a matching change in the translations.
constexpr const char* kRecord[] = {
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Manual Record"), QT_TRANSLATE_NOOP("CLogInfoDevice", "Timing Record"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Close Record"), QT_TRANSLATE_NOOP("CLogInfoDevice", "Unknow")};

// Indexed by the sub-kind divided by 12; see category 4 in entryTexts().
constexpr const char* kEvents[] = {QT_TRANSLATE_NOOP("CLogInfoDevice", "Event Start"),
                                   QT_TRANSLATE_NOOP("CLogInfoDevice", "Event Stop"),
                                   QT_TRANSLATE_NOOP("CLogInfoDevice", "Event Latch")};

// Indexed by the sub-kind modulo 12. The 12 in entryTexts() is the length of this array and has to
// change with it. The first six entries also get the word "Channel" after the detail, so their
// places matter twice.
constexpr const char* kAlarms[] = {
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Local Alarm"),      QT_TRANSLATE_NOOP("CLogInfoDevice", "Alarm Net"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Alarm Manual"),     QT_TRANSLATE_NOOP("CLogInfoDevice", "Motion Detect"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Loss Detect"),      QT_TRANSLATE_NOOP("CLogInfoDevice", "Camera Masking"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Video Split"),      QT_TRANSLATE_NOOP("CLogInfoDevice", "Storage Failure"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Storage Low Space"), QT_TRANSLATE_NOOP("CLogInfoDevice", "Net Abort"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Storage Not Exist"), QT_TRANSLATE_NOOP("CLogInfoDevice", "IP Conflict")};

// Saved configuration keys whose display text is not the key itself.
constexpr struct { const char* key; const char* text; } kRenamedConfigs[] = {
    {"GUISet", QT_TRANSLATE_NOOP("CLogInfoDevice", "GUI")},
    {"Play", QT_TRANSLATE_NOOP("CLogInfoDevice", "Play Back")},
    {"VideoWidget", QT_TRANSLATE_NOOP("CLogInfoDevice", "Video Widget")},
    {"VideoColor", QT_TRANSLATE_NOOP("CLogInfoDevice", "Video Color")},
    {"OSDInfo", QT_TRANSLATE_NOOP("CLogInfoDevice", "OSD Info")},
    {"BlindDetect", QT_TRANSLATE_NOOP("CLogInfoDevice", "Camera Masking")},
    {"LossDetect", QT_TRANSLATE_NOOP("CLogInfoDevice", "Loss Detect")},
    {"AlarmOut", QT_TRANSLATE_NOOP("CLogInfoDevice", "Alarm Out")},
    {"LocalAlarm", QT_TRANSLATE_NOOP("CLogInfoDevice", "Local Alarm")},
    {"ClearDriver", QT_TRANSLATE_NOOP("CLogInfoDevice", "Clear Driver")},
    {"NetIPConflict", QT_TRANSLATE_NOOP("CLogInfoDevice", "NetIP Conflict")},
    {"StorageLowSpace", QT_TRANSLATE_NOOP("CLogInfoDevice", "Storage Low Space")},
    {"StorageFailure", QT_TRANSLATE_NOOP("CLogInfoDevice", "Storage Failure")},
};

// Keys that serve as their own source text; they are listed only so that a translation can be
// found for them.
constexpr const char* kPlainConfigs[] = {
    QT_TRANSLATE_NOOP("CLogInfoDevice", "NetCommon"), QT_TRANSLATE_NOOP("CLogInfoDevice", "NetDNS"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "MotionDetect"), QT_TRANSLATE_NOOP("CLogInfoDevice", "Record"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "NetDHCP"), QT_TRANSLATE_NOOP("CLogInfoDevice", "General"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Location"), QT_TRANSLATE_NOOP("CLogInfoDevice", "EncodeStaticParam"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "EncodeStaticParamV2"), QT_TRANSLATE_NOOP("CLogInfoDevice", "Encode"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "NetDDNS"), QT_TRANSLATE_NOOP("CLogInfoDevice", "NetEmail"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "NetNTP"), QT_TRANSLATE_NOOP("CLogInfoDevice", "NetPPPoE"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Wifi"), QT_TRANSLATE_NOOP("CLogInfoDevice", "Nat"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "RS485"), QT_TRANSLATE_NOOP("CLogInfoDevice", "Param"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "StorageNotExist"), QT_TRANSLATE_NOOP("CLogInfoDevice", "Snapshot"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "RemoteDeviceV3"), QT_TRANSLATE_NOOP("CLogInfoDevice", "Analyze"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Net3G"), QT_TRANSLATE_NOOP("CLogInfoDevice", "AlarmServer"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "DecodeParam"), QT_TRANSLATE_NOOP("CLogInfoDevice", "Correspondent"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "NetAlarm"), QT_TRANSLATE_NOOP("CLogInfoDevice", "PTZAlarmProtocol"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "AccountManual"), QT_TRANSLATE_NOOP("CLogInfoDevice", "ExUserMap"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "Guide"), QT_TRANSLATE_NOOP("CLogInfoDevice", "TimeZone"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "VideoOut"), QT_TRANSLATE_NOOP("CLogInfoDevice", "CarPlate"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "ParameterEx"), QT_TRANSLATE_NOOP("CLogInfoDevice", "NetAbort"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "ParamEx"), QT_TRANSLATE_NOOP("CLogInfoDevice", "FtpAutoUpload"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "TranCommData")};

// Category n stands at index n - 1. The same array fills the type selector behind "All", which
// makes the selector's index equal to the category number that query() sends.
constexpr const char* kCategories[] = {
    QT_TRANSLATE_NOOP("CLogInfoDevice", "SystemManager"),   QT_TRANSLATE_NOOP("CLogInfoDevice", "ConfigOperation"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "StorageManager"),  QT_TRANSLATE_NOOP("CLogInfoDevice", "AlarmEvent"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "RecordOperation"), QT_TRANSLATE_NOOP("CLogInfoDevice", "UserManager"),
    QT_TRANSLATE_NOOP("CLogInfoDevice", "FileAccess")};

// Looks the text up in the class's translation context, the one the QT_TRANSLATE_NOOP marks name.
QString Tr(const char* text)
{
    return CLogInfoDevice::tr(text);
}

QString Bracketed(const QString& inside, const QString& after)
{
    return QLatin1Char('[') + inside + QLatin1Char(']') + after;
}

// Fills the sub-kind and remark from a table whose length is deduced from the argument. A number
// outside the table leaves both as they were, so the entry keeps just its type text. The Empty
// form sets the sub-kind but no remark.
template <std::size_t N>
void FromTable(const SubKind (&table)[N], int subKind, const QString& info, CLogInfoDevice::EntryTexts& out)
{
    if (subKind < 0 || subKind >= int(N))
        return;
    const SubKind& k = table[subKind];
    out.subKindText = Tr(k.text);
    if (k.form == SubKindOnly) {
        out.remarkText = out.subKindText;
    } else if (k.form == Bracket) {
        // The detail is compared as the raw text that came with the record, before any
        // translation; only an exact match is replaced.
        const bool replaced = k.detailFrom && info == QLatin1String(k.detailFrom);
        out.remarkText = Bracketed(out.subKindText, replaced ? Tr(k.detailTo) : info);
    }
}

// The library hands the saved key on with the user's name cut off but the colon kept
// (":Encode" for "admin:Encode"); the table names bare keys.
QString ConfigText(const QString& info)
{
    const qsizetype colon = info.indexOf(QLatin1Char(':'));
    // Just the part up to the first colon is cut, and a text without a colon is used whole.
    const QString key = colon < 0 ? info : info.mid(colon + 1);
    for (const auto& r : kRenamedConfigs)
        if (key == QLatin1String(r.key))
            return Tr(r.text);
    for (const char* k : kPlainConfigs)
        if (key == QLatin1String(k))
            return Tr(k);
    // An unknown key is shown exactly as it came, with its colon: ":Foo" stays ":Foo".
    return info;
}

}  // namespace

// Depends on its arguments alone and touches no member. Categories outside 1 to 7 give three empty
// texts.
CLogInfoDevice::EntryTexts CLogInfoDevice::entryTexts(int category, int subKind, const QString& info)
{
    EntryTexts out;
    if (category < 1 || category > 7)
        return out;
    // Set before the sub-kind is looked at, so a record with an unknown sub-kind still shows its
    // category.
    out.typeText = Tr(kCategories[category - 1]);
    switch (category) {
    case 1:
        FromTable(kSystem, subKind, info, out);
        break;
    case 2:
        // Saving is the one sub-kind this category knows; the detail names the configuration that
        // was saved.
        if (subKind == 0) {
            out.subKindText = Tr("Save Config");
            out.remarkText = Bracketed(out.subKindText, ConfigText(info));
        }
        break;
    case 3:
        FromTable(kStorage, subKind, info, out);
        break;
    case 4: {
        // The sub-kind packs two numbers as event * 12 + alarm. Example: 15 gives event 1 and
        // alarm 3, so with the detail " 2" the remark is "[Event Stop]Motion Detect 2 Channel".
        const int eventKind = subKind / 12;
        const int alarmKind = subKind % 12;
        // The remainder takes the sign of the sub-kind, so -1 would index before the array.
        if (alarmKind < 0)
            break;
        // Events outside 0 to 2 leave the brackets empty: sub-kind 36 is event 3 with alarm 0, and
        // its remark starts with "[]Local Alarm".
        const QString event = eventKind >= 0 && eventKind < 3 ? Tr(kEvents[eventKind]) : QString();
        out.subKindText = Tr(kAlarms[alarmKind]);
        out.remarkText = Bracketed(event, out.subKindText + info);
        // Alarms 0 to 5, "Local Alarm" to "Camera Masking".
        if (alarmKind <= 5)
            out.remarkText += QLatin1Char(' ') + Tr("Channel");
        break;
    }
    case 5:
        // The detail text is not used in this category: sub-kind 0 always reads "[Record]Manual
        // Record".
        if (subKind >= 0 && subKind < int(std::size(kRecord))) {
            out.subKindText = Tr(kRecord[subKind]);
            out.remarkText = Bracketed(Tr("Record"), out.subKindText);
        }
        break;
    case 6:
        FromTable(kUsers, subKind, info, out);
        break;
    case 7:
        FromTable(kFiles, subKind, info, out);
        break;
    }
    return out;
}

// Leaves the texts in the members, where onDeviceLogInfoSearch() reads them for the row it is
// adding.
void CLogInfoDevice::buildEntryTexts(int category, int subKind, const QString& info)
{
    const EntryTexts t = entryTexts(category, subKind, info);
    typeText = t.typeText;
    subKindText = t.subKindText;
    remarkText = t.remarkText;
}

CLogInfoDevice::CLogInfoDevice(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    auto* beginLabel = new QLabel(tr("Begin Time:"), this);
    beginLabel->setFixedWidth(120);
    m_beginEdit = logtab::RangeEdit(QTime(0, 0, 0), this);
    m_endEdit = logtab::RangeEdit(QTime(23, 59, 59), this);
    m_endEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_searchButton = logtab::SearchButton(tr("Search"), this);
    grid->addWidget(beginLabel, 0, 0);
    grid->addWidget(m_beginEdit, 0, 1);
    grid->addWidget(new QLabel(tr("End Time:"), this), 0, 2);
    grid->addWidget(m_endEdit, 0, 3);
    grid->addWidget(m_searchButton, 0, 4, 2, 1);
    grid->addWidget(logtab::Spacer(this), 0, 5, 2, 1);

    m_typeCombo = new QComboBox(this);
    m_typeCombo->setFixedWidth(200);
    m_typeCombo->addItem(tr("All"));
    for (const char* c : kCategories)
        m_typeCombo->addItem(Tr(c));
    m_deviceCombo = new QComboBox(this);
    m_deviceCombo->setFixedWidth(200);
    grid->addWidget(new QLabel(tr("Type:"), this), 1, 0);
    grid->addWidget(m_typeCombo, 1, 1);
    grid->addWidget(new QLabel(tr("Device Name:"), this), 1, 2);
    grid->addWidget(m_deviceCombo, 1, 3);

    // Five titles with five widths, paired by position. The record slot writes cells 2 to 4 by
    // these numbers.
    const logtab::Results results =
        logtab::AddResults(grid, {tr("No."), tr("Time"), tr("User Name"), tr("Type"), tr("Remark")},
                           {40, 150, 100, 150, 300}, tr("Previous Page"), tr("Next Page"), this);
    m_model = results.model;
    m_table = results.table;
    m_prevButton = results.previous;
    m_nextButton = results.next;

    // Connected only after every widget exists: the filter slots end in followFilters(), which
    // uses the paging buttons, and filling the type selector above already changes its index.
    connect(m_searchButton, &QToolButton::clicked, this, &CLogInfoDevice::onSearchDeviceLogInfo);
    connect(m_prevButton, &QToolButton::clicked, this, &CLogInfoDevice::onSearchPreviousLogInfo);
    connect(m_nextButton, &QToolButton::clicked, this, &CLogInfoDevice::onSearchNextLogInfo);
    connect(m_deviceCombo, &QComboBox::currentIndexChanged, this, &CLogInfoDevice::onCurrenIndexDeviceName);
    connect(m_typeCombo, &QComboBox::currentIndexChanged, this, &CLogInfoDevice::onCurrenIndexType);
    connect(m_beginEdit, &QDateTimeEdit::dateTimeChanged, this, &CLogInfoDevice::onDateTimeChangedBegin);
    connect(m_endEdit, &QDateTimeEdit::dateTimeChanged, this, &CLogInfoDevice::onDateTimeChangedEnd);
    CGlobalLogic* logic = CGlobalLogic::instance();
    connect(logic, &CGlobalLogic::deviceLogInfoSearch, this, &CLogInfoDevice::onDeviceLogInfoSearch);
    connect(logic, &CGlobalLogic::emitLoginfoDeviceBtnState, this, &CLogInfoDevice::onSetBtnState);
}

void CLogInfoDevice::clearTable()
{
    m_model->removeRows(0, m_model->rowCount());
}

// The flags are cleared along with the buttons. Otherwise a filter changed and changed back during
// a running query would let followFilters() switch the buttons on again.
void CLogInfoDevice::disablePaging()
{
    m_prevButton->setEnabled(false);
    m_nextButton->setEnabled(false);
    m_hasPrevious = false;
    m_hasNext = false;
}

// The direction is 0 for a new search, 1 for the previous page and 2 for the next. The device
// selector has to carry the device number as its item data, because answers are matched by that
// number.
void CLogInfoDevice::query(int direction)
{
    if (m_deviceCombo->count() == 0) {
        FancyMessageBox::showMessage(tr("There is no device!"));
        return;
    }
    Pending p;
    p.device = m_deviceCombo->currentData().toInt();
    p.direction = direction;
    p.askedMs = NowMs();
    // The newest query always has the highest serial, so a differing serial marks an answer as
    // outdated.
    p.serial = ++m_serial;
    // Queued before the request is made, so an answer that arrives during the call already finds
    // its entry.
    m_pending.append(p);
    CGlobalLogic::instance()->queryDeviceLogInfo(m_deviceCombo->currentText(), 0, m_typeCombo->currentIndex(),
                                                 m_beginEdit->dateTime(), m_endEdit->dateTime(), direction);
}

void CLogInfoDevice::onSearchDeviceLogInfo()
{
    const QDateTime begin = m_beginEdit->dateTime();
    const QDateTime end = m_endEdit->dateTime();
    // Equal times are refused as well, and the old page then stays on screen.
    if (!(begin < end)) {
        FancyMessageBox::showMessage(tr("Begin time more than end time"));
        return;
    }
    clearTable();
    disablePaging();
    // Remembers the filters this search ran with, for followFilters() to compare against. Page
    // moves need not store them, since their buttons work only while the filters still match.
    m_lastBegin = begin;
    m_lastEnd = end;
    m_lastTypeIndex = m_typeCombo->currentIndex();
    m_lastDeviceIndex = m_deviceCombo->currentIndex();
    // With an empty selector the previous device number is kept instead of being replaced by 0.
    if (m_deviceCombo->count() > 0)
        m_deviceId = m_deviceCombo->currentData().toInt();
    query(0);
}

void CLogInfoDevice::onSearchPreviousLogInfo()
{
    clearTable();
    disablePaging();
    query(1);
}

void CLogInfoDevice::onSearchNextLogInfo()
{
    clearTable();
    disablePaging();
    query(2);
}

// Finds the query an answer belongs to, which can only be the first in the queue, as answers are
// taken to come in the order of asking. The pointer leads into the list and is invalid once that
// entry is removed. Null means the answer is to be ignored.
CLogInfoDevice::Pending* CLogInfoDevice::ownerOf(int device)
{
    const qint64 now = NowMs();
    while (!m_pending.isEmpty()) {
        Pending& head = m_pending.first();
        if (head.device == device)
            return &head;
        // An answer of another device: the head got none, or never will.
        if (m_pending.size() > 1 || now - head.askedMs > kUnansweredMs) {
            // Example: with queries for devices 5 and 7 waiting, an answer from 7 drops the one
            // for 5 and returns the other. If 5 waits alone, it stays for 15 seconds and the stray
            // answer is ignored.
            m_pending.removeFirst();
            continue;
        }
        return nullptr;
    }
    return nullptr;
}

// Runs once per record; count is the number of records in the whole answer and comes with each of
// them.
void CLogInfoDevice::onDeviceLogInfoSearch(Kalvo_LogInfo record, int count)
{
    // "Nothing found" comes as a zeroed record, without its device: the oldest query's.
    Pending* owner = count == 0 ? (m_pending.isEmpty() ? nullptr : &m_pending.first()) : ownerOf(record.DeviceID);
    if (!owner)
        return;
    // Read before the entry can be removed below, because owner points to it.
    const bool current = owner->serial == m_serial;
    owner->expected = count;
    // Counted for outdated queries too, so that their entries leave the queue and the next answer
    // finds its own query at the front. Example: a new search with count 3 is finished at its
    // third record, while one with 128 records waits for onSetBtnState().
    ++owner->received;
    // A new search of a short page ends without a paging report; every other ends with one.
    if (count == 0 || (owner->received >= count && owner->direction == 0 && count < 128))
        m_pending.removeFirst();
    if (!current)
        return;
    if (count == 0) {
        FancyMessageBox::showMessage(tr("No logs"));
        return;
    }
    const int r = logtab::AppendRow(m_model, record);
    logtab::SetCell(m_model, r, 2, recordtext::Text(record.DeviceName));
    // The record's SubLogType holds the category here and its Status the sub-kind.
    buildEntryTexts(record.SubLogType, record.Status, recordtext::Text(record.Info));
    logtab::SetCell(m_model, r, 3, typeText);
    logtab::SetCell(m_model, r, 4, remarkText);
}

// The paging report closes its query, whether or not that query is still the newest; only the
// newest one changes the buttons.
void CLogInfoDevice::onSetBtnState(long device, int previous, int next)
{
    Pending* owner = ownerOf(int(device));
    if (!owner)
        return;
    const bool current = owner->serial == m_serial;
    m_pending.removeFirst();
    if (!current)
        return;
    m_prevButton->setEnabled(previous != 0);
    m_nextButton->setEnabled(next != 0);
    // Kept besides the button state, so followFilters() can restore the buttons once the filters
    // match again.
    m_hasPrevious = previous != 0;
    m_hasNext = next != 0;
}

// Moving any filter away from the last search turns both buttons off, as the page on screen no
// longer belongs to the filters. Setting it back brings them back without a new query.
void CLogInfoDevice::followFilters(const QDateTime& begin, const QDateTime& end, int type, int device)
{
    const bool same = begin == m_lastBegin && end == m_lastEnd && type == m_lastTypeIndex && device == m_lastDeviceIndex;
    m_prevButton->setEnabled(same && m_hasPrevious);
    m_nextButton->setEnabled(same && m_hasNext);
}

void CLogInfoDevice::onCurrenIndexDeviceName(int index)
{
    followFilters(m_beginEdit->dateTime(), m_endEdit->dateTime(), m_typeCombo->currentIndex(), index);
    // An index without data, such as -1 for an empty selector, keeps the last known device number.
    if (m_followSelection)
        m_deviceId = m_deviceCombo->itemData(index).isValid() ? m_deviceCombo->itemData(index).toInt() : m_deviceId;
}

void CLogInfoDevice::onCurrenIndexType(int index)
{
    followFilters(m_beginEdit->dateTime(), m_endEdit->dateTime(), index, m_deviceCombo->currentIndex());
}

void CLogInfoDevice::onDateTimeChangedBegin(const QDateTime& value)
{
    followFilters(value, m_endEdit->dateTime(), m_typeCombo->currentIndex(), m_deviceCombo->currentIndex());
}

void CLogInfoDevice::onDateTimeChangedEnd(const QDateTime& value)
{
    followFilters(m_beginEdit->dateTime(), value, m_typeCombo->currentIndex(), m_deviceCombo->currentIndex());
}

// Called with 0 before the device selector is refilled and with another value afterwards. In
// between, index changes do not touch m_deviceId, so the earlier choice can be found again.
void CLogInfoDevice::onUpdateDevicesInfo(int flag)
{
    if (flag == 0) {
        m_followSelection = false;
        return;
    }
    // Set before the index is moved below, so that such a change is recorded in m_deviceId again.
    m_followSelection = true;
    const int found = m_deviceCombo->findData(m_deviceId);
    if (found >= 0) {
        m_deviceCombo->setCurrentIndex(found);
        return;
    }
    // The chosen device is no longer listed: the first one is selected, or none if the list is
    // empty, and the rows of the old device are removed.
    m_deviceCombo->setCurrentIndex(m_deviceCombo->count() > 0 ? 0 : -1);
    clearTable();
}
