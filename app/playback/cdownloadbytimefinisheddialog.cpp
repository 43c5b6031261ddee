/*
 * Shows three stacked buttons and remembers which one was pressed. Each slot stores its choice
 * before it closes the dialog. As close() ends exec() with the same result for all three, the
 * caller must read choice() afterwards, not the return value of exec(). Closing by the window's
 * own button leaves the choice at None.
 */
#include "cdownloadbytimefinisheddialog.h"

#include <QToolButton>
#include <QVBoxLayout>

CDownloadByTimeFinishedDialog::CDownloadByTimeFinishedDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(15, 15, 15, 15);
    const auto add = [this, layout](const QString& text, void (CDownloadByTimeFinishedDialog::*slot)()) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("CommonToolButton"));
        button->setFixedSize(155, 30);
        button->setText(text);
        connect(button, &QToolButton::clicked, this, slot);
        layout->addWidget(button);
    };
    add(tr("Open file path"), &CDownloadByTimeFinishedDialog::onOpenFileBtnClick);
    add(tr("Continue download"), &CDownloadByTimeFinishedDialog::onContinueDownloadBtnClick);
    add(tr("Cancel"), &CDownloadByTimeFinishedDialog::onCancel);
}

void CDownloadByTimeFinishedDialog::onOpenFileBtnClick()
{
    m_choice = OpenFile;
    close();
}

void CDownloadByTimeFinishedDialog::onContinueDownloadBtnClick()
{
    // The new download is started by the caller, not here.
    m_choice = ContinueDownload;
    close();
}

void CDownloadByTimeFinishedDialog::onCancel()
{
    m_choice = Cancel;
    close();
}
