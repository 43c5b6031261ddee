/*
 * Builds a small form with one name field and a Save button, whose click runs the checks in
 * onSave. A name that fails a check brings a message and leaves the dialog open for another try;
 * one that passes goes out through viewSaved.
 */
#include "caddviewprojectdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "fancymessagebox.h"

CAddViewProjectDlg::CAddViewProjectDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Add View"));
    setFixedSize(350, 200);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(60, 30, 60, 30);
    outer->setSpacing(20);
    auto* first = new QHBoxLayout;
    auto* label = new QLabel(tr("Name:"), this);
    label->setFixedHeight(30);
    m_name = new QLineEdit(this);
    m_name->setFixedHeight(30);
    m_name->setPlaceholderText(tr("Input view name please"));
    first->addWidget(label);
    first->addWidget(m_name);
    outer->addLayout(first);
    auto* second = new QHBoxLayout;
    m_save = new QToolButton(this);
    m_save->setText(tr("Save"));
    m_save->setFixedSize(80, 35);
    m_save->setObjectName(QStringLiteral("CommonToolButton"));
    second->addWidget(m_save);
    outer->addLayout(second);
    connect(m_save, &QToolButton::clicked, this, &CAddViewProjectDlg::onSave);
}

void CAddViewProjectDlg::onSave()
{
    const QString text = m_name->text();
    // Measured in the local 8-bit encoding, not in characters: with two bytes a character, 31
    // characters (62 bytes) pass and 32 (64 bytes) are refused.
    const QByteArray bytes = text.toLocal8Bit();
    if (bytes.isEmpty()) {
        FancyMessageBox::showMessage(tr("Input view name!"));
        return;
    }
    // The view record holds the name in 64 bytes with its terminator.
    if (bytes.size() >= 64) {
        FancyMessageBox::showMessage(
            QStringLiteral("%1 %2 %3").arg(tr("View name"), tr("Maximum character limit is")).arg(64));
        return;
    }
    if (text.contains(QLatin1Char('\''))) {
        FancyMessageBox::showMessage(tr("Group name can't contains American single quotes!"));
        return;
    }
    // Emitted while the dialog is still open, so a directly connected slot runs before close.
    emit viewSaved(text);
    close();
}
