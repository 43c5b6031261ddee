#include "cdialogtitle.h"

#include <QToolButton>

CDialogTitle::CDialogTitle(QWidget* window)
    : CTitleBar(window)
{
    // Hidden without setting the flag, so a double click still maximises.
    m_minButton->hide();
}

void CDialogTitle::changeSkin(const QString& skinFolder)
{
    m_skinFolder = skinFolder;
    setSkin(skinFolder);
    m_titleFlags = Qt::AlignHCenter | Qt::AlignVCenter;
    update();
}

void CDialogTitle::onMinimal()
{
    if (m_window)
        m_window->showMinimized();
}

void CDialogTitle::onMaxNormal(bool)
{
    toggleMaximised(m_skinFolder);
}

void CDialogTitle::onClose()
{
    if (m_window)
        m_window->hide();
    emit closed();
}
