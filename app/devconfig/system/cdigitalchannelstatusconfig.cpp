/*
 * Shows the link state and resolutions of a recorder's digital channels in a table that can't be
 * edited. The constructor ties m_record to the base page by type and size, then sets up an empty
 * model. When an update for this page arrives, onUpdateConfig drops the old rows and builds new
 * ones from m_record, translating the words it knows on the way. Nothing flows back from the table
 * to the record.
 */
#include "cdigitalchannelstatusconfig.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "pageform.h"

using configrecord::RecordView;

namespace {

// QT_TRANSLATE_NOOP marks a word for translation but leaves the literal unchanged, so one string
// serves both as the text compared with the record and as the key for tr(). Spellings such as
// "ForbitLocalIP" are therefore part of the match: a corrected spelling here would no longer equal
// the same word in a record.
constexpr const char* kStates[] = {QT_TRANSLATE_NOOP("CDigitalChannelStatusConfig", "Offline"),
                                   QT_TRANSLATE_NOOP("CDigitalChannelStatusConfig", "ExceedMaxLink"),
                                   QT_TRANSLATE_NOOP("CDigitalChannelStatusConfig", "None"),
                                   QT_TRANSLATE_NOOP("CDigitalChannelStatusConfig", "NoConfig"),
                                   QT_TRANSLATE_NOOP("CDigitalChannelStatusConfig", "NoLogin"),
                                   QT_TRANSLATE_NOOP("CDigitalChannelStatusConfig", "NoConnect"),
                                   QT_TRANSLATE_NOOP("CDigitalChannelStatusConfig", "Connected"),
                                   QT_TRANSLATE_NOOP("CDigitalChannelStatusConfig", "UnKnown"),
                                   QT_TRANSLATE_NOOP("CDigitalChannelStatusConfig", "ForbitLocalIP"),
                                   QT_TRANSLATE_NOOP("CDigitalChannelStatusConfig", "LoginFailed")};

}  // namespace

CDigitalChannelStatusConfig::CDigitalChannelStatusConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setWindowTitle(QStringLiteral("CDigitalChannelStatusConfig"));
    resize(767, 462);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(30, 40, 30, 30);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableViewDigitalChannelStatus"));
    m_table->setFixedSize(550, 350);
    grid->addWidget(m_table, 0, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);

    initConfig(kType, &m_record, kSize);
    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels({tr("Channel"), tr("Max Resolution"), tr("Current Resolution"), tr("Connect Status")});
    m_table->setModel(m_model);
    m_table->setColumnWidth(0, 100);
    m_table->setColumnWidth(1, 150);
    m_table->setColumnWidth(2, 150);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->horizontalHeader()->setSortIndicatorShown(false);
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CDigitalChannelStatusConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, kSize);
    const QString unknown = tr("UnKnown");
    // Removing rows keeps the header labels, which clear() on the model would drop as well.
    m_model->removeRows(0, m_model->rowCount());
    for (int i = 0; i < kEntries; ++i) {
        const int32_t e = kEntrySize * i;
        // A field's width is the distance to the next offset, so this relies on the order name,
        // largest resolution, current resolution, state.
        const QString name = r.text(e + kName, kMaxResolution - kName);
        // The first entry without a name ends the list: with entry 3 unnamed, entries 0 to 2 are
        // shown and later ones are not looked at.
        if (name.isEmpty())
            break;
        QString max = r.text(e + kMaxResolution, kCurrentResolution - kMaxResolution);
        if (max == QLatin1String("Unknown") || max == QLatin1String("0x0"))
            max = unknown;
        // Here "0x0" is replaced inside the text and whatever surrounds it stays, while the
        // largest resolution is compared as a whole.
        QString current = r.text(e + kCurrentResolution, kState - kCurrentResolution);
        if (current == QLatin1String("Unknown"))
            current = unknown;
        else
            current.replace(QLatin1String("0x0"), unknown);
        QString state = r.text(e + kState, kEntrySize - kState);
        // A state that matches no listed word is shown as the device sent it.
        for (const char* word : kStates)
            if (state == QLatin1String(word)) {
                state = tr(word);
                break;
            }
        m_model->appendRow({pageform::cell(name), pageform::cell(max), pageform::cell(current), pageform::cell(state)});
    }
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}
