#pragma once

#include "cplaybacksearchbase.h"

// Searches the recordings this PC made, one query per ticked channel.
class CPlaybackSearchLocal : public CPlaybackSearchBase
{
    Q_OBJECT
public:
    explicit CPlaybackSearchLocal(QWidget* parent = nullptr);

signals:
    void getSelectedChannels();
    void queryRecord(long device, int channel, QDateTime begin, QDateTime end, int type);

public slots:
    void onSearch();
    void onGetedSearchedChannel(long lDevID, int nChannel);
};
