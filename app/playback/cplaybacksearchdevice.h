#pragma once

#include "cplaybacksearchbase.h"

// Searches the recordings on the devices: at most 32 ticked channels, all queries of
// one search under one search number (0 to 9, then 0 again).
class CPlaybackSearchDevice : public CPlaybackSearchBase
{
    Q_OBJECT
public:
    explicit CPlaybackSearchDevice(QWidget* parent = nullptr);

    int searchNumber() const { return m_searchNumber; }

signals:
    void isDownloading(bool& running);
    void recordTypeSearch(int type);
    void queryRecord(long device, int channel, QDateTime begin, QDateTime end, int type, int number);

public slots:
    void onSearch();
    void onGetedSearchedChannel(long lDevID, int nChannel);

private:
    int m_searchNumber = -1;
};
