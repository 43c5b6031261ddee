/*
 * Turns one click into a batch of device queries. onSearch asks over isDownloading whether a
 * download runs, checks the times, has the old results cleared, and then reads the ticked
 * channels; more than 32 or none ends the search there, after the clearing. onGetedSearchedChannel
 * sends one queryRecord per channel, and the batch shares m_searchNumber.
 */
#include "cplaybacksearchdevice.h"

#include <QToolButton>

#include "cdevicetreewidget.h"
#include "fancymessagebox.h"

CPlaybackSearchDevice::CPlaybackSearchDevice(QWidget* parent)
    : CPlaybackSearchBase(parent, 1, 1)
{
    setObjectName(QStringLiteral("PlaybackSearchDevice"));
    connect(searchButton(), &QToolButton::clicked, this, &CPlaybackSearchDevice::onSearch);
}

void CPlaybackSearchDevice::onSearch()
{
    bool downloading = false;
    // The receiver answers by writing into the referenced flag, so it must be connected directly;
    // with no receiver the flag stays false.
    emit isDownloading(downloading);
    if (downloading) {
        FancyMessageBox::showMessage(tr("Some record is downloading, please wait"));
        return;
    }
    if (!timesAccepted())
        return;
    ++m_searchNumber;
    emit recordTypeSearch(typeCode());
    emit preSearchRecord();
    const QList<QPair<long, int>> channels = CDeviceTreeWidget::checkedChannels();
    if (channels.size() > 32) {
        FancyMessageBox::showMessage(tr("the selected channel is too much, the selected channel cann't more the 32"));
        return;
    }
    if (channels.isEmpty()) {
        FancyMessageBox::showMessage(tr("Select Some Channels Please!"));
        return;
    }
    for (const auto& [device, channel] : channels)
        onGetedSearchedChannel(device, channel);
    emit noticeHasSelectedChannels(true);
}

void CPlaybackSearchDevice::onGetedSearchedChannel(long lDevID, int nChannel)
{
    if (m_searchNumber == 10)
        m_searchNumber = 0;
    emit queryRecord(lDevID, nChannel, begin(), end(), typeCode(), m_searchNumber);
}
