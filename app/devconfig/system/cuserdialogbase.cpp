/*
 * Carries the common work of the device user dialogs: a private copy of the account record,
 * sending a change, judging its answer, and a table of rights with check boxes. An opening starts
 * with takeRecord, after which account and fillGroups can read the copy; Cancel and Escape drop it
 * through releaseBuffers. send hands a buffer to CSaveQueue and disables OK, and takeResult
 * enables it again. The add dialogs build their frame in two steps, makeAddForm and then
 * finishAddFrame, which also makes the table that the rights methods need.
 */
#include "cuserdialogbase.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <cstring>

#include "cgloballogic.h"
#include "csavequeue.h"
#include "fancymessagebox.h"
#include "pageform.h"

using namespace usermanage;

CUserDialogBase::CUserDialogBase(QWidget* parent) : CFramelessDialog(parent) {}

CUserDialogBase::~CUserDialogBase() = default;

// The record passed in must hold at least kRecordSize bytes, for that many are copied. Later
// changes to the page's record do not reach this copy.
void CUserDialogBase::takeRecord(long device, int channel, int type, const char* record)
{
    m_deviceId = device;
    m_channel = channel;
    m_type = type;
    m_record = WipedBuffer(kRecordSize);
    std::memcpy(m_record.get(), record, kRecordSize);
    // A new opening starts free, whatever an earlier one left waiting.
    m_outstanding = false;
    if (m_ok)
        m_ok->setEnabled(true);
}

// Afterwards account has no record behind it, so the copy must not be read until takeRecord runs
// again.
void CUserDialogBase::releaseBuffers()
{
    for (QLineEdit* field : m_secrets)
        field->clear();
    m_record.reset();
}

void CUserDialogBase::onbtnCancel()
{
    releaseBuffers();
    reject();
}

// A partly checked state counts as unchecked and clears the rows.
void CUserDialogBase::onIsSelectAll(int state)
{
    setAllRights(state == Qt::Checked);
}

CUserDialogBase::Buttons CUserDialogBase::makeButtons(const QString& okText, const char* okFormName, int w, int h)
{
    Buttons b;
    b.ok = new QToolButton(this);
    b.ok->setText(okText);
    b.ok->setFixedSize(w, h);
    b.ok->setProperty("formName", QLatin1String(okFormName));
    b.cancel = new QToolButton(this);
    // metaObject gives the class of the actual dialog, so the text is looked up in the derived
    // class's translation context. During construction that is the class whose constructor is
    // running.
    b.cancel->setText(QCoreApplication::translate(metaObject()->className(), "Cancel"));
    b.cancel->setFixedSize(w, h);
    b.cancel->setProperty("formName", QStringLiteral("toolButtonCancel"));
    b.ok->setObjectName(QStringLiteral("CommonToolButton"));
    b.cancel->setObjectName(QStringLiteral("CommonToolButton"));
    m_ok = b.ok;
    connect(b.cancel, &QToolButton::clicked, this, &CUserDialogBase::onbtnCancel);
    return b;
}

QHBoxLayout* CUserDialogBase::buttonRow(QToolButton** ok, bool centred)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const Buttons b = makeButtons(QCoreApplication::translate(metaObject()->className(), "OK"), "toolButtonOK");
    row->addStretch(1);
    row->addWidget(b.ok);
    row->addWidget(b.cancel);
    if (centred)
        row->addStretch(1);
    *ok = b.ok;
    return row;
}

void CUserDialogBase::fillGroups(QComboBox* box) const
{
    // Slots on the box do not run while the list is rebuilt, nor for the final choice, so a caller
    // that shows data of the chosen group must refresh it itself.
    const QSignalBlocker quiet(box);
    box->clear();
    const AccountView a = account();
    for (int g = 0; g < a.groupCount(); ++g)
        box->addItem(a.groupName(g), a.groupName(g));
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

// Despite the name, true means the name was accepted. On false the refusal has already been shown.
bool CUserDialogBase::nameTaken(const QString& name, const QString& refusal)
{
    if (NameAcceptable(name))
        return true;
    FancyMessageBox::showMessage(refusal);
    return false;
}

void CUserDialogBase::send(int type, const std::shared_ptr<char[]>& buffer, int size)
{
    // Its result comes back as every save's does, also when it could not go.
    CSaveQueue::instance()->submit(m_deviceId, m_channel, type, buffer, size, this);
    // Holds back a second change until takeResult, or takeRecord at a new opening, turns OK on
    // again.
    m_outstanding = true;
    if (m_ok)
        m_ok->setEnabled(false);
}

// Results of 1 and -100 count as success and 0 as failure. A result of -1 is a failure with the
// text Unknown Error! unless unknownForMinusOne is false. The return value is the same whether or
// not a toast is told, so callers can act on it either way.
bool CUserDialogBase::takeResult(int result, const QString& success, const QString& failure, bool unknownForMinusOne)
{
    m_outstanding = false;
    if (m_ok)
        m_ok->setEnabled(true);
    // -100: the device took the change and applies it after a restart, which the host
    // offers; it is no failure.
    const bool taken = result > 0 || result == -100;
    // An end the queue told itself (never sent, or no answer) gets no second word.
    CSaveQueue* queue = CSaveQueue::instance();
    if (queue->telling())
        return taken;
    const QString text = taken                                  ? success
                         : unknownForMinusOne && result == -1 ? QCoreApplication::translate(metaObject()->className(), "Unknown Error!")
                                                                : failure;
    queue->tell(CSaveQueue::named(m_deviceId, text));
    return taken;
}

void CUserDialogBase::centreOnDesktop()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The virtual geometry spans all screens: with two of 1920 side by side, a dialog 400 wide
        // goes to x = 1720, across the seam. The dialog needs its final size before this call.
        const QRect desk = screen->virtualGeometry();
        move(desk.x() + (desk.width() - width()) / 2, desk.y() + (desk.height() - height()) / 2);
    }
}

QLabel* CUserDialogBase::fixedLabel(QWidget* parent, const char* name, const QString& text, int w)
{
    QLabel* l = pageform::label(parent, name, text);
    l->setFixedSize(w, 25);
    return l;
}

QLineEdit* CUserDialogBase::fixedField(QWidget* parent, const char* name, int w, int maxLength, bool secret)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setFixedSize(w, 25);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    // This just masks the typing; for releaseBuffers to clear the field, it must also be passed to
    // addSecret.
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// The dialog owns the model. The row methods below go through m_rights without a null check, so
// this must run before them.
QStandardItemModel* CUserDialogBase::makeRightsTable(QTableView* view)
{
    m_rights = new QStandardItemModel(0, 2, this);
    const char* context = metaObject()->className();
    m_rights->setHorizontalHeaderLabels(
        {QCoreApplication::translate(context, "No."), QCoreApplication::translate(context, "Authority")});
    view->setModel(m_rights);
    view->setColumnWidth(0, 70);
    view->setColumnWidth(1, 300);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSortIndicatorShown(true);
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    return m_rights;
}

CUserDialogBase::RightsParts CUserDialogBase::makeRightsParts(QWidget* parent)
{
    RightsParts parts;
    parts.selectAll = new QCheckBox(QCoreApplication::translate(metaObject()->className(), "SelectAll"), parent);
    parts.selectAll->setObjectName("checkBoxSelectAll");
    parts.selectAll->setChecked(false);
    parts.table = new QTableView(parent);
    parts.table->setObjectName("tableViewRight");
    makeRightsTable(parts.table);
    connect(parts.selectAll, &QCheckBox::stateChanged, this, &CUserDialogBase::onIsSelectAll);
    return parts;
}

QGridLayout* CUserDialogBase::makeAddForm()
{
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(40, 60, 40, 40);
    outer->setVerticalSpacing(10);
    auto* form = new QGridLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    outer->addLayout(form, 0, 0);
    return form;
}

CUserDialogBase::AddParts CUserDialogBase::finishAddFrame()
{
    // Relies on makeAddForm having made the grid the dialog's layout; without it the pointer is
    // null. Rows 1 and 2 follow the form in row 0.
    auto* outer = static_cast<QGridLayout*>(layout());
    AddParts parts;
    parts.rights = makeRightsParts(this);
    parts.rights.selectAll->setMinimumSize(75, 25);
    outer->addWidget(parts.rights.table, 1, 0);
    outer->addLayout(buttonRow(&parts.ok, false), 2, 0);
    return parts;
}

// The number shown is the row plus one. The key sits under UserRole apart from the readable text,
// so checkedRights returns keys and not what the operator sees.
void CUserDialogBase::addRightRow(const QString& key, const RightNameLists& names)
{
    const int row = m_rights->rowCount();
    auto* number = new QStandardItem(QString::number(row + 1));
    number->setTextAlignment(Qt::AlignCenter);
    number->setCheckable(true);
    number->setCheckState(Qt::Unchecked);
    number->setData(key, Qt::UserRole);
    auto* text = new QStandardItem(RightText(names, key));
    text->setTextAlignment(Qt::AlignCenter);
    m_rights->appendRow({number, text});
}

void CUserDialogBase::setAllRights(bool checked)
{
    for (int r = 0; r < m_rights->rowCount(); ++r)
        m_rights->item(r, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Keys come out in table order, whatever order the boxes were checked in.
QStringList CUserDialogBase::checkedRights() const
{
    QStringList out;
    for (int r = 0; r < m_rights->rowCount(); ++r)
        if (m_rights->item(r, 0)->checkState() == Qt::Checked)
            out << rightKey(r);
    return out;
}

// A row outside the table gives an empty key.
QString CUserDialogBase::rightKey(int row) const
{
    const QStandardItem* item = m_rights->item(row, 0);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void CUserDialogBase::keyPressEvent(QKeyEvent* event)
{
    // Escape closes like Cancel, so the copies go with it.
    if (event->key() == Qt::Key_Escape) {
        onbtnCancel();
        return;
    }
    CFramelessDialog::keyPressEvent(event);
}

// Keys beyond kRightsMax are dropped, and the count stored is that of the keys written. With
// firstOffset 100 and a width of 32, the key at index 2 goes to 164. Slots past the count keep
// their old contents, so a reader must go by the count.
void WriteRights(configrecord::RecordView& r, int64_t countOffset, int64_t firstOffset, const QStringList& keys)
{
    const int n = std::min<int>(int(keys.size()), kRightsMax);
    for (int i = 0; i < n; ++i)
        r.setText(firstOffset + int64_t(i) * kNameWidth, kNameWidth, keys.at(i));
    r.setI32(countOffset, n);
}
