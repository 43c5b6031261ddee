/*
 * Lets the user tick the rights of one account and packs them into a bit mask.
 * onShowUserAuthority() must come first: it copies the account into m_user and builds one row per
 * right. OK turns the ticks back into the mask and emits the whole record through setUserInfo;
 * nothing is stored here. Row, label and bit share one index, and that ties the table to the mask.
 */
#include "cuserauthoritywidget.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

namespace {

// The order is fixed by the mask: entry i names bit i, so PTZ at index 2 stands for the value 4.
// Moving an entry would put its label on another right. The macro only marks the texts for
// translation; the constructor translates them with tr().
constexpr const char* kRightLabels[] = {
    QT_TRANSLATE_NOOP("CUserAuthorityWidget", "MonitorProj"),  QT_TRANSLATE_NOOP("CUserAuthorityWidget", "Playback"),
    QT_TRANSLATE_NOOP("CUserAuthorityWidget", "PTZ"),          QT_TRANSLATE_NOOP("CUserAuthorityWidget", "DeviceConfig"),
    QT_TRANSLATE_NOOP("CUserAuthorityWidget", "DeviceManger"), QT_TRANSLATE_NOOP("CUserAuthorityWidget", "ClientLog"),
    QT_TRANSLATE_NOOP("CUserAuthorityWidget", "AlarmConfig"),  QT_TRANSLATE_NOOP("CUserAuthorityWidget", "Emap"),
    QT_TRANSLATE_NOOP("CUserAuthorityWidget", "ClientConfig"), QT_TRANSLATE_NOOP("CUserAuthorityWidget", "Record")};

}  // namespace

CUserAuthorityWidget::CUserAuthorityWidget(QWidget* parent) : CFramelessDialog(parent, FramelessChrome::GreyB)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("UserAuthorityDlg"));
    setWindowTitle(tr("User Rights"));
    resize(450, 434);
    checkBoxSelectAll = new QCheckBox(tr("Select All"), this);
    checkBoxSelectAll->setGeometry(40, 70, 91, 16);
    tableViewRight = new QTableView(this);
    tableViewRight->setGeometry(40, 90, 361, 301);
    toolButtonOK = new QToolButton(this);
    toolButtonOK->setText(tr("OK"));
    toolButtonOK->setGeometry(120, 400, 60, 22);
    toolButtonOK->setMinimumSize(60, 22);
    toolButtonCancel = new QToolButton(this);
    toolButtonCancel->setText(tr("Cancel"));
    toolButtonCancel->setGeometry(230, 400, 60, 22);
    toolButtonCancel->setMinimumSize(60, 22);
    toolButtonOK->setObjectName(QStringLiteral("EnableToolButton"));
    toolButtonCancel->setObjectName(QStringLiteral("EnableToolButton"));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        // Uses the size set by resize() above, so it has to follow it. On a free area of 1920 by
        // 1040 at the origin, the dialog lands at 735, 303.
        move(desk.x() + (desk.width() - width()) / 2, desk.y() + (desk.height() - height()) / 2);
    }
    for (const char* label : kRightLabels)
        m_labels << tr(label);
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderLabels({tr("No."), tr("Authority")});
    tableViewRight->setModel(m_model);
    tableViewRight->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableViewRight->setColumnWidth(0, 70);
    tableViewRight->setColumnWidth(1, 200);
    tableViewRight->horizontalHeader()->setStretchLastSection(true);
    tableViewRight->verticalHeader()->hide();
    // All ten rights within the table's 301 pixels, without a scroll bar.
    tableViewRight->verticalHeader()->setDefaultSectionSize(27);
    tableViewRight->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableViewRight->setSelectionMode(QAbstractItemView::SingleSelection);
    // Owned by the dialog and freed in the destructor.
    m_user = new Kalvo_UserInfo{};
    connect(toolButtonOK, &QToolButton::clicked, this, &CUserAuthorityWidget::onBtnOk);
    connect(toolButtonCancel, &QToolButton::clicked, this, &CUserAuthorityWidget::onBtnCancel);
    connect(checkBoxSelectAll, &QCheckBox::stateChanged, this, &CUserAuthorityWidget::onStateChangded);
}

CUserAuthorityWidget::~CUserAuthorityWidget()
{
    delete m_user;
}

void CUserAuthorityWidget::onShowUserAuthority(Kalvo_UserInfo user)
{
    *m_user = user;
    // Removes the rows but keeps the column headers, which clear() would drop as well.
    m_model->removeRows(0, m_model->rowCount());
    for (int i = 0; i < kRights; ++i) {
        auto* number = new QStandardItem(QString::number(i + 1));
        number->setTextAlignment(Qt::AlignCenter);
        number->setCheckable(true);
        // Bit i decides row i: a Right of 5 ticks the first and third rows. The unsigned cast
        // keeps the sign bit out of the shift.
        number->setCheckState((uint32_t(user.Right) >> i) & 1u ? Qt::Checked : Qt::Unchecked);
        auto* label = new QStandardItem(m_labels.value(i));
        label->setTextAlignment(Qt::AlignCenter);
        m_model->appendRow({number, label});
    }
    // An account of type 0 can be viewed but not changed; Cancel stays enabled to leave the
    // dialog.
    const bool editable = user.Type != 0;
    tableViewRight->setEnabled(editable);
    checkBoxSelectAll->setEnabled(editable);
    toolButtonOK->setEnabled(editable);
}

void CUserAuthorityWidget::onStateChangded(int state)
{
    // Works in one direction: the box sets the rows, but ticking rows by hand doesn't change the
    // box.
    for (int i = 0; i < m_model->rowCount(); ++i)
        m_model->item(i, 0)->setCheckState(state == Qt::Checked ? Qt::Checked : Qt::Unchecked);
}

void CUserAuthorityWidget::onBtnOk()
{
    // The built-in administrator's rights are not the dialog's to change.
    if (m_user->Type == 0)
        return;
    // The mask is built from zero, so clearing a tick clears its right. Ticks in rows 1, 2 and 4
    // give 1 + 2 + 8 = 11.
    uint32_t mask = 0;
    for (int i = 0; i < m_model->rowCount() && i < kRights; ++i)
        if (m_model->item(i, 0)->checkState() == Qt::Checked)
            mask |= 1u << i;
    m_user->Right = int32_t(mask);
    // The other fields go out as onShowUserAuthority() received them. The signal precedes
    // accept(), so directly connected receivers run before the dialog closes.
    emit setUserInfo(*m_user);
    accept();
}

void CUserAuthorityWidget::onBtnCancel()
{
    // Emits nothing and leaves m_user alone; the ticks are rebuilt at the next
    // onShowUserAuthority().
    close();
}
