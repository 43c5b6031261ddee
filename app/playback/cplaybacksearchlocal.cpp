/*
 * Collects the ticked channels by signals: once the times pass, getSelectedChannels asks the tree,
 * and each channelSelected it answers with becomes one queryRecord.
 */
#include "cplaybacksearchlocal.h"

#include <QToolButton>

#include "cdevicetreewidget.h"

CPlaybackSearchLocal::CPlaybackSearchLocal(QWidget* parent)
    : CPlaybackSearchBase(parent, 2, 2)
{
    setObjectName(QStringLiteral("PlaybackSearchLocal"));
    connect(searchButton(), &QToolButton::clicked, this, &CPlaybackSearchLocal::onSearch);
    connect(this, &CPlaybackSearchLocal::getSelectedChannels, treePanel(), &CDeviceTreeWidget::onGetSelectedChannels);
    connect(treePanel(), &CDeviceTreeWidget::channelSelected, this, &CPlaybackSearchLocal::onGetedSearchedChannel);
}

void CPlaybackSearchLocal::onSearch()
{
    if (!timesAccepted())
        return;
    // Sent before the tree is asked, so the clearing cannot wipe out records of the new search.
    emit preSearchRecord();
    emit getSelectedChannels();
}

void CPlaybackSearchLocal::onGetedSearchedChannel(long lDevID, int nChannel)
{
    emit queryRecord(lDevID, nChannel, begin(), end(), typeCode());
}
