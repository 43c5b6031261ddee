#include "cinputdialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "cdeccofingpanel.h"

CInputDialog::CInputDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("CInputDialog"));
    resize(180, 85);
    auto* grid = new QGridLayout(this);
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
    dialog.setOwner(owner);
    dialog.setWindowTitle(title);
    dialog.lbPrompt->setText(prompt);
    dialog.leText->setEchoMode(mode);
    dialog.leText->setText(text);
    const int result = dialog.exec();
    if (ok)
        *ok = result != 0;
    return dialog.leText->text();
}

bool CInputDialog::eventFilter(QObject* watched, QEvent* event)
{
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
    if (m_owner && m_owner->schemeNameExists(text)) {
        QMessageBox::warning(this, tr("Prompt"), tr("Scheme name has existing"), QMessageBox::Ok);
        return;
    }
    QDialog::accept();
}
