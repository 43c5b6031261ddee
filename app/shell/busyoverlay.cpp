/*
 * Builds a child widget over a host and puts the loading animation in it, with each part owned
 * through its Qt parent.
 */
#include "busyoverlay.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMovie>

#include "cglobaldata.h"

BusyOverlay BusyOverlay::create(QWidget* host, QBoxLayout* layout)
{
    BusyOverlay o;
    o.overlay = new QWidget(host, Qt::WindowStaysOnTopHint);
    o.overlay->raise();
    layout->setAlignment(Qt::AlignCenter);
    o.overlay->setLayout(layout);

    o.busy = new QLabel(o.overlay);
    o.busy->setObjectName(QStringLiteral("PageDisabledForwordPic"));
    o.busy->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    o.busy->setFixedSize(124, 124);
    o.busy->setBaseSize(124, 124);
    o.movie = new QMovie(getSkinPath() + QStringLiteral("/image/loading_124_124.gif"), QByteArray(), o.busy);
    // Without a readable picture the label still takes its 124 by 124 pixels but stays empty.
    if (o.movie->isValid()) {
        o.busy->setMovie(o.movie);
        o.movie->start();
    }
    layout->addWidget(o.busy);
    return o;
}
