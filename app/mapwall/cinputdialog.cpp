/*
 * Runs a small modal dialog that asks for one line of text and lets OK through only with a usable
 * scheme name. getText is the way in: it sets up the dialog with its panel and the proposed text,
 * runs it and reads the line back. Key presses for the line pass eventFilter first, and OK ends in
 * accept, which closes the dialog only when its checks pass. Cancel and the title bar's close
 * signal go to reject, which checks nothing.
 */
#include "cinputdialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "cdeccofingpanel.h"
#include "cdialogtitle.h"
#include "cglobaldata.h"
#include "skincolortable.h"

// Frameless with a title bar of its own, as the program's other dialogs: a window
// manager's frame left too little of 188 pixels for the title, and elided it.
CInputDialog::CInputDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // The style sheet below selects by this object name, so the border goes to the dialog alone
    // and not to its child widgets.
    setObjectName(QStringLiteral("CInputDialog"));
    setStyleSheet(QStringLiteral("#CInputDialog{border:1px solid black;}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    m_title = new CDialogTitle(this);
    m_title->setFixedHeight(24);
    m_title->changeSkin(getSkinPath());
    m_title->setTitleColor(SkinColorTable::color(TitleTextColor));
    connect(m_title, &CDialogTitle::closed, this, &CInputDialog::reject);
    outer->addWidget(m_title);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    m_title->setTitle(QStringLiteral("CInputDialog"));
    resize(180, 85);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    lbPrompt = new QLabel(this);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    leText = new QLineEdit(this);
    leText->setObjectName(QStringLiteral("leText"));
    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    grid->addWidget(lbPrompt, 0, 0, 1, 2);
    grid->addWidget(leText, 1, 0, 1, 2);
    grid->addWidget(btnOK, 2, 0);
    grid->addWidget(btnCancel, 2, 1);
    leText->installEventFilter(this);
    connect(btnOK, &QPushButton::clicked, this, &CInputDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &CInputDialog::reject);
}

QString CInputDialog::getText(CDecCofingPanel* owner, const QString& title, const QString& prompt,
                              QLineEdit::EchoMode mode, const QString& text, bool* ok)
{
    CInputDialog dialog(owner);
    // accept asks this panel about taken names, so it has to be set before exec.
    dialog.setOwner(owner);
    dialog.m_title->setTitle(title);
    dialog.lbPrompt->setText(prompt);
    dialog.leText->setEchoMode(mode);
    dialog.leText->setText(text);
    // The operator types the name at once: the title bar's buttons come first in the
    // focus chain and would take the keys, and a typed name replaces the proposal.
    dialog.leText->selectAll();
    dialog.leText->setFocus();
    const int result = dialog.exec();
    // exec gives 0 after reject. The text is returned then too, so only ok tells a cancelled
    // dialog from a confirmed one.
    if (ok)
        *ok = result != 0;
    return dialog.leText->text();
}

bool CInputDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast, which holds for key events only. Returning true ends the
    // event here, before the line edit sees it.
    if (watched == leText && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_QuoteDbl:
        case Qt::Key_Asterisk:
        case Qt::Key_Slash:
        case Qt::Key_Colon:
        case Qt::Key_Less:
        case Qt::Key_Greater:
        case Qt::Key_Question:
        case Qt::Key_Backslash:
        case Qt::Key_Bar:
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CInputDialog::accept()
{
    const QString text = leText->text();
    if (text.isEmpty()) {
        QMessageBox::warning(this, tr("Prompt"), tr("Scheme name can't be empty"), QMessageBox::Ok);
        return;
    }
    // The QPointer turns null if the panel is destroyed; without a panel this test is skipped.
    // Returning before QDialog::accept keeps the dialog open with the typed text.
    if (m_owner && m_owner->schemeNameExists(text)) {
        QMessageBox::warning(this, tr("Prompt"), tr("Scheme name has existing"), QMessageBox::Ok);
        return;
    }
    QDialog::accept();
}
