// The received alarms (kind 8) and the view projects (kind 7).
#include "cmodelmanager.h"

#include <QBrush>
#include <QDateTime>
#include <QIcon>

#include "appsettings.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "recordtext.h"

namespace {

// Takes over when the mirrored setting is below 1.
constexpr int kDefaultAlarmLimit = 30000;
constexpr int kStatusColumn = 1;

QStandardItem* AlarmCell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Made once, in the language loaded then.
const QStringList& TypeTexts()
{
    // The position in the list is the SubLogType value: 0 reads "Video Loss", 2 "Motion Detect", 6
    // "Disk Error". Each text is also the lookup key of its translation, so even a changed space
    // needs the translation files changed with it.
    static const QStringList texts{CModelManager::tr("Video Loss"),   CModelManager::tr("Exteranl"),
                                   CModelManager::tr("Motion Detect"), CModelManager::tr("VideoAnalyse"),
                                   CModelManager::tr("Video Blind"),   CModelManager::tr("Disk  Full"),
                                   CModelManager::tr("Disk Error")};
    return texts;
}

const QStringList& StateTexts()
{
    // Two pairs: entries 0 and 1 serve the sub-types other than 1, entries 2 and 3 serve sub-type
    // 1, where the order is reversed.
    static const QStringList texts{CModelManager::tr("Happen "), CModelManager::tr("Stop"), CModelManager::tr("Stop"),
                                   CModelManager::tr("Happen")};
    return texts;
}

// Sub-types and states the tables do not name read as empty texts.
QString AlarmTypeText(const Kalvo_LogInfo& alarm)
{
    const QString type = TypeTexts().value(alarm.SubLogType);
    const bool knownStatus = alarm.Status == 0 || alarm.Status == 1;
    // Status 0 of sub-type 2 takes entry 0, "Happen "; status 0 of sub-type 1 takes entry 0 + 2,
    // "Stop".
    const QString state = knownStatus ? StateTexts().value(alarm.Status + (alarm.SubLogType == 1 ? 2 : 0)) : QString();
    return QStringLiteral("%1 %2").arg(type, state);
}

// Black on grey for a processed alarm, white on red for one still open.
void PaintStatus(QStandardItem* item, bool processed)
{
    item->setForeground(QBrush(processed ? QColor(0x00, 0x00, 0x00) : QColor(0xFF, 0xFF, 0xFF)));
    item->setBackground(QBrush(processed ? QColor(0xDB, 0xDD, 0xE1) : QColor(0xFF, 0x00, 0x00)));
}

}  // namespace

// Appends one alarm as an unprocessed row. A full list is emptied as a whole first, not trimmed by
// its oldest row: with a limit of 30000, the alarm after row 30000 becomes row 1 and the
// unprocessed count restarts at 1.
void CModelManager::onAlarmInfo(Kalvo_LogInfo alarm)
{
    QStandardItemModel* model = m_models[AlarmList];
    if (!model)
        return;
    const int mirror = AppSettings::maxAlarmInfoNumMirror();
    const int limit = mirror >= 1 ? mirror : kDefaultAlarmLimit;
    if (model->rowCount() >= limit)
        onClearList();

    ++m_unprocessedAlarms;
    // Sent before the row is appended, hence the + 1; a directly connected slot that reads the
    // model still finds the old row count.
    emit updateUnprocessedAlarmNum(model->rowCount() + 1, m_unprocessedAlarms);

    const int row = model->rowCount();
    const QDateTime when(QDate(alarm.Year, alarm.Month, alarm.Day), QTime(alarm.Hour, alarm.Minute, alarm.Second, 0));
    QString device;
    if (alarm.DeviceID > 0) {
        Kalvo_DeviceInfo record;
        // The name is emptied first, so that it reads as an empty text if the lookup leaves the
        // record alone.
        record.Name[0] = 0;
        CGlobalLogic::instance()->getDeviceInfo(alarm.DeviceID, &record);
        device = recordtext::Text(record.Name);
    }
    QStandardItem* status = AlarmCell(tr("Unprocess"));
    // setAlarmProcessed compares against this flag, so it has to agree with the counter raised
    // above.
    status->setData(false, RoleProcessed);
    PaintStatus(status, false);
    // The status cell must stay at position kStatusColumn. Channels count from 0 in the record and
    // from 1 on screen; a negative channel leaves the cell empty.
    model->appendRow({AlarmCell(QStringLiteral("%1").arg(row + 1)), status, AlarmCell(AlarmTypeText(alarm)),
                      AlarmCell(when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))), AlarmCell(device),
                      AlarmCell(alarm.ChannelID >= 0 ? QStringLiteral("%1").arg(alarm.ChannelID + 1) : QString())});
}

// Counter and colours follow only a real change of the flag, so marking the same row twice counts
// once. A row outside the model has no item and is ignored. Sending the new count is left to the
// caller.
void CModelManager::setAlarmProcessed(int row, bool processed)
{
    QStandardItemModel* model = m_models[AlarmList];
    QStandardItem* item = model->item(row, kStatusColumn);
    if (!item)
        return;
    item->setText(processed ? tr("Processed") : tr("Unprocess"));
    if (item->data(RoleProcessed).toBool() == processed)
        return;
    item->setData(processed, RoleProcessed);
    PaintStatus(item, processed);
    m_unprocessedAlarms += processed ? -1 : 1;
}

// Row -1 stands for the whole list. The signal goes out once after the loop, not once per row.
void CModelManager::onProcessSatusChanged(int row, bool processed)
{
    QStandardItemModel* model = m_models[AlarmList];
    if (row == -1) {
        for (int r = 0; r < model->rowCount(); ++r)
            setAlarmProcessed(r, processed);
    } else {
        setAlarmProcessed(row, processed);
    }
    emit updateUnprocessedAlarmNum(model->rowCount(), m_unprocessedAlarms);
}

void CModelManager::onClearList()
{
    QStandardItemModel* model = m_models[AlarmList];
    if (model->rowCount() > 0)
        model->removeRows(0, model->rowCount());
    // The counter belongs to the rows just removed and must go to 0 with them.
    m_unprocessedAlarms = 0;
    emit updateUnprocessedAlarmNum(0, 0);
}

void CModelManager::onViewProjectAdded(int id, QString name)
{
    QStandardItemModel* model = m_models[ViewProjectList];
    if (!model)
        return;
    auto* item = new QStandardItem(skinIcon("/icons/View.png"), name);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    item->setEditable(false);
    item->setToolTip(name);
    // The id ties the row to its project; the name is only shown.
    item->setData(id, RoleViewId);
    model->appendRow(item);
}
