/*
 * Shows the client's own operation log, one page at a time, under a time range and an operation
 * filter. A search or page button ends in query(), which empties the table and asks the log store.
 * The store answers during that call: one signal per record appends a row, and a summary signal
 * then sets the paging buttons from the number of rows. The table must therefore be empty, and the
 * user name known, before the store is called.
 */
#include "cloginfoclient.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <iterator>

#include "cgloballogic.h"
#include "csqllogmanager.h"
#include "fancymessagebox.h"
#include "recordtext.h"
#include "logtabparts.h"

namespace {

// Operation codes 1 to 21; the selector offers "All" and the first 18.
constexpr const char* kOperations[] = {
    QT_TRANSLATE_NOOP("CLogInfoClient", "Login"),           QT_TRANSLATE_NOOP("CLogInfoClient", "Logout"),
    QT_TRANSLATE_NOOP("CLogInfoClient", "Start Preview"),   QT_TRANSLATE_NOOP("CLogInfoClient", "Stop Preview"),
    QT_TRANSLATE_NOOP("CLogInfoClient", "Start Record"),    QT_TRANSLATE_NOOP("CLogInfoClient", "Stop Record"),
    QT_TRANSLATE_NOOP("CLogInfoClient", "Start Playback"),  QT_TRANSLATE_NOOP("CLogInfoClient", "Stop Playback"),
    QT_TRANSLATE_NOOP("CLogInfoClient", "Download Record"), QT_TRANSLATE_NOOP("CLogInfoClient", "Open Sound"),
    QT_TRANSLATE_NOOP("CLogInfoClient", "Close Sound"),     QT_TRANSLATE_NOOP("CLogInfoClient", "Start Talk"),
    QT_TRANSLATE_NOOP("CLogInfoClient", "Stop Talk"),       QT_TRANSLATE_NOOP("CLogInfoClient", "PTZ Control"),
    QT_TRANSLATE_NOOP("CLogInfoClient", "Change Video Color"), QT_TRANSLATE_NOOP("CLogInfoClient", "Save View"),
    QT_TRANSLATE_NOOP("CLogInfoClient", "Remove View"),     QT_TRANSLATE_NOOP("CLogInfoClient", "Call View"),
    QT_TRANSLATE_NOOP("CLogInfoClient", "Save Tour Node"),  QT_TRANSLATE_NOOP("CLogInfoClient", "Remove Tour Node"),
    QT_TRANSLATE_NOOP("CLogInfoClient", "Call Tour")};
// Codes 19 to 21 still get a text in the table but cannot be chosen as a filter.
constexpr int kSelectable = 18;

}  // namespace

// Codes count from 1 and the array from 0: code 1 gives "Login", code 21 "Call Tour". Codes 0 and
// 22 give an empty text, which leaves the cell blank.
QString CLogInfoClient::operationText(int code)
{
    if (code < 1 || code > int(std::size(kOperations)))
        return QString();
    return tr(kOperations[code - 1]);
}

CLogInfoClient::CLogInfoClient(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    auto* beginLabel = new QLabel(tr("BeginTime:"), this);
    beginLabel->setFixedWidth(120);
    m_beginEdit = logtab::RangeEdit(QTime(0, 0, 0), this);
    m_endEdit = logtab::RangeEdit(QTime(23, 59, 59), this);
    m_typeCombo = new QComboBox(this);
    m_typeCombo->setFixedWidth(130);
    m_subTypeCombo = new QComboBox(this);
    m_subTypeCombo->setFixedWidth(165);
    m_searchButton = logtab::SearchButton(tr("Search"), this);

    grid->addWidget(beginLabel, 0, 0);
    grid->addWidget(m_beginEdit, 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("EndTime:"), this), 0, 3);
    grid->addWidget(m_endEdit, 0, 4);
    grid->addWidget(new QLabel(tr("Type:"), this), 1, 0);
    grid->addWidget(m_typeCombo, 1, 1);
    grid->addWidget(m_subTypeCombo, 1, 2);
    grid->addWidget(m_searchButton, 0, 5, 2, 1);
    grid->addWidget(logtab::Spacer(this), 0, 6, 2, 1);

    // Titles and widths pair up by position, seven of each. onQueryLogInfoResult() writes its
    // cells by these column numbers, so a moved column has to be moved there too.
    const logtab::Results results = logtab::AddResults(
        grid, {tr("No."), tr("Time"), tr("User Name"), tr("Type"), tr("Device"), tr("Channel"), tr("Remark")},
        {40, 150, 100, 150, 150, 150, 100}, tr("Previous Page"), tr("Next Page"), this);
    m_model = results.model;
    m_table = results.table;
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_prevButton = results.previous;
    m_nextButton = results.next;

    connect(m_typeCombo, &QComboBox::currentIndexChanged, this, &CLogInfoClient::onChangeTypeItem);
    connect(m_searchButton, &QToolButton::clicked, this, &CLogInfoClient::onSearchLogInfo);
    connect(m_prevButton, &QToolButton::clicked, this, &CLogInfoClient::onSearchPreviousLogInfo);
    connect(m_nextButton, &QToolButton::clicked, this, &CLogInfoClient::onSearchNextLogInfo);
    CSqlLogManager* store = CSqlLogManager::instance();
    // Direct: the store delivers during the query, on this thread.
    connect(store, &CSqlLogManager::queryLogInfoResult, this, &CLogInfoClient::onQueryLogInfoResult,
            Qt::DirectConnection);
    connect(store, &CSqlLogManager::getQueryLogInfoNumResult, this, &CLogInfoClient::ongetQueryLogInfoNumResult,
            Qt::DirectConnection);
    // Added only after the connections: the first item moves the index from -1 to 0, and that
    // signal runs onChangeTypeItem(), which fills the operation selector.
    m_typeCombo->addItem(tr("Operation Log"));
}

void CLogInfoClient::onChangeTypeItem(int)
{
    // Without the clear, each change of type would add the whole list again. With "All" at index
    // 0, the index of every other item equals its operation code ("Login" is 1), so query() can
    // pass the index on unchanged.
    m_subTypeCombo->clear();
    m_subTypeCombo->addItem(tr("All"));
    for (int i = 0; i < kSelectable; ++i)
        m_subTypeCombo->addItem(tr(kOperations[i]));
    m_subTypeCombo->setCurrentIndex(0);
}

void CLogInfoClient::onClearLogInfo()
{
    // Removing the rows keeps the column titles, which the model's own clear() would drop as well.
    m_model->removeRows(0, m_model->rowCount());
}

// The mode is 0 for a new search, 1 for the previous page and 2 for the next. The filters are read
// from the widgets at each call, for page moves too.
void CLogInfoClient::query(int mode)
{
    onClearLogInfo();
    Kalvo_UserInfo user{};
    CGlobalLogic::instance()->getLoginedUser(&user);
    // Set before the store is called, since the rows arrive inside that call and each one shows
    // this name.
    m_userName = recordtext::Text(user.Name);
    CSqlLogManager::instance()->queryLogInfo(kPageSize, m_beginEdit->dateTime(), m_endEdit->dateTime(),
                                             m_typeCombo->currentIndex(), m_subTypeCombo->currentIndex(), -1, mode);
}

void CLogInfoClient::onSearchLogInfo()
{
    // Equal times are refused too, as the begin has to be strictly earlier.
    if (!(m_beginEdit->dateTime() < m_endEdit->dateTime())) {
        FancyMessageBox::showMessage(tr("Begin time more than end time"));
        return;
    }
    query(0);
}

void CLogInfoClient::onSearchPreviousLogInfo()
{
    query(1);
}

void CLogInfoClient::onSearchNextLogInfo()
{
    query(2);
}

// Runs once per record and fills columns 2 to 6. The user name is the logged-in user's, taken in
// query(), not a field of the record.
void CLogInfoClient::onQueryLogInfoResult(Kalvo_LogInfo record)
{
    const int r = logtab::AppendRow(m_model, record);
    auto put = [&](int column, const QString& text) { logtab::SetCell(m_model, r, column, text); };
    put(2, m_userName);
    put(3, operationText(record.SubLogType));
    // Records without a device leave the cell blank. When the lookup gives no positive result, the
    // error text for that result stands in for the device name.
    if (record.DeviceID > 0) {
        Kalvo_DeviceInfo device;
        const int result = CGlobalLogic::instance()->getDeviceInfo(record.DeviceID, &device);
        put(4, result > 0 ? recordtext::Text(device.Name) : CGlobalLogic::errorString(result));
    }
    // Channels count from 0 in the record and from 1 on screen: 0 is shown as "1", and a negative
    // channel leaves the cell blank.
    if (record.ChannelID >= 0)
        put(5, QString::number(record.ChannelID + 1));
    put(6, recordtext::Text(record.Info));
}

void CLogInfoClient::ongetQueryLogInfoNumResult(int page, int count, int, int)
{
    if (count == 0)
        FancyMessageBox::showMessage(tr("No logs"));
    // Judged by the rows that came, not by the store's row ids: a page is full only
    // with 128 rows, and the store tracks no page after its last.
    const bool full = m_model->rowCount() == kPageSize;
    // Pages count from 0, so the first has no previous one, and a negative page turns both buttons
    // off. Page 0 with 128 rows enables Next unless it is the store's last page; with 40 rows it
    // does not.
    m_prevButton->setEnabled(page > 0);
    m_nextButton->setEnabled(page >= 0 && full && page < CSqlLogManager::kPageCount - 1);
}
