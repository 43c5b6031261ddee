/*
 * Checks a typed group name and asks the facade to create the group. Both buttons end in
 * onSaveAndContinue, which repeats the name check, looks for a duplicate and then adds; onSave
 * closes the dialog afterwards. Failures are told in a message box, and a successful add empties
 * the field.
 */
#include "caddgroupdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "admintexts.h"
#include "cgloballogic.h"
#include "fancymessagebox.h"
#include "recordtext.h"

CAddGroupDlg::CAddGroupDlg(QWidget* parent)
    : QDialog(parent, (Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) & ~Qt::WindowContextHelpButtonHint)
{
    setFixedSize(350, 200);
    setWindowTitle(tr("Add Group"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(60, 30, 60, 10);
    column->setSpacing(20);
    auto* nameRow = new QHBoxLayout;
    m_label = new QLabel(tr("Name:"), this);
    m_label->setFixedHeight(30);
    m_name = new QLineEdit(this);
    m_name->setFixedHeight(30);
    m_name->setPlaceholderText(tr("Input group name please"));
    nameRow->addWidget(m_label);
    nameRow->addWidget(m_name);
    auto* buttons = new QHBoxLayout;
    m_save = new QToolButton(this);
    m_save->setText(tr("Save"));
    m_save->setFixedSize(80, 35);
    m_saveAndContinue = new QToolButton(this);
    m_saveAndContinue->setText(tr("Save and Continue"));
    m_saveAndContinue->setFixedHeight(35);
    // The fixed width leaves the longer label too little room for the skin's padding
    // and the column's 20-pixel spacing, which the row would inherit.
    m_saveAndContinue->setStyleSheet(QStringLiteral("padding: 4px 6px;"));
    buttons->setSpacing(10);
    for (QToolButton* b : {m_save, m_saveAndContinue}) {
        b->setObjectName(QStringLiteral("CommonToolButton"));
        buttons->addWidget(b);
    }
    column->addLayout(nameRow);
    column->addLayout(buttons);
    column->addStretch();
    connect(m_save, &QToolButton::clicked, this, &CAddGroupDlg::onSave);
    connect(m_saveAndContinue, &QToolButton::clicked, this, &CAddGroupDlg::onSaveAndContinue);
}

// Shows the reason itself, so callers just stop on false. The limit counts bytes, not characters:
// 63 pass and 64 are refused, since the 64-byte field also needs its terminating zero.
bool CAddGroupDlg::checkName()
{
    const QString name = m_name->text();
    const int bytes = recordtext::ByteCount(name);
    if (bytes == 0)
        FancyMessageBox::showMessage(tr("Input group name!"));
    else if (bytes >= admin::kNameFieldBytes)
        FancyMessageBox::showMessage(admin::LimitText(tr("Group name"), tr("Maximum character limit is")));
    else if (name.contains(QLatin1Char('\'')))
        FancyMessageBox::showMessage(tr("Group name can't contains American single quotes!"));
    else
        return true;
    return false;
}

void CAddGroupDlg::onSave()
{
    // Checked here as well, so that a refused name returns before close() and leaves the dialog
    // open.
    if (!checkName())
        return;
    onSaveAndContinue();
    close();
}

bool CAddGroupDlg::onSaveAndContinue()
{
    if (!checkName())
        return false;
    const QString name = m_name->text();
    // The list is fetched anew for each save, and the comparison is exact: names differing in case
    // count as different.
    for (const Kalvo_DeviceGroupInfo& g : admin::Groups()) {
        if (recordtext::Text(g.Name) == name) {
            FancyMessageBox::showMessage(tr("Group name exist!"));
            return false;
        }
    }
    const int32_t result = CGlobalLogic::instance()->addGroup(name);
    if (result <= 0) {
        // The operator keeps the name to mend it.
        FancyMessageBox::showMessage(CGlobalLogic::errorString(result));
        return false;
    }
    FancyMessageBox::showMessage(tr("Added Success!"));
    // An empty field is ready for the next name, and checkName then stops a second click from
    // adding the same group twice.
    m_name->clear();
    return true;
}
