/*
 * Lays out a placeholder page with a centred title and notice, and on request a device tree at its
 * right edge. Everything is built in the constructor and does not change afterwards; without the
 * tree, deviceTree() returns null, which callers have to check.
 */
#include "cunavailablepage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "cdevicetreewidget.h"

CUnavailablePage::CUnavailablePage(int functionId, const QString& name, bool withDeviceTree, QWidget* parent)
    : CDropWidget(parent)
    , m_functionId(functionId)
{
    setObjectName(QStringLiteral("UnavailablePage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(40, 40, 40, 40);
    body->setSpacing(16);
    // The stretches of 2 above and 3 below put the text a little over the middle: 500 spare pixels
    // split into 200 and 300.
    body->addStretch(2);
    auto* title = new QLabel(name, this);
    title->setObjectName(QStringLiteral("UnavailableTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSize(20);
    f.setBold(true);
    title->setFont(f);
    auto* notice = new QLabel(tr("This function is not available in this version."), this);
    notice->setObjectName(QStringLiteral("UnavailableText"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    QFont n = notice->font();
    n.setPointSize(12);
    notice->setFont(n);
    body->addWidget(title);
    body->addWidget(notice);
    body->addStretch(3);
    // Only the text column stretches; the tree keeps its 240 pixels.
    row->addLayout(body, 1);

    if (withDeviceTree) {
        m_tree = new CDeviceTreeWidget(this, 0);
        m_tree->setFixedWidth(240);
        row->addWidget(m_tree);
    }
}
