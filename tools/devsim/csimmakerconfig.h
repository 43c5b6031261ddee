#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class QSettings;

// A recording a Dahua device lists besides its catalogue, in the device's local time.
struct SSimMakerRecording {
    int channel = 0;
    QDateTime start;
    QDateTime end;
};

// What a device of another maker (vendor 1 ONVIF, 2 Hikvision, 3 Dahua) adds to the
// fleet file's device keys:
//   onvifKind=0|2|3|...   ONVIF device kind (default 0 for one channel, else 3)
//   onvifIndex=N          the kind-46 index of the channel entry (default 0)
//   onvifEntries=N        channel entries the device lists (default index + 1)
//   loginHandle=N         Dahua: the session number every login gets (default: numbered)
//   loginError=N          every login fails with this status of the maker's own
//   records=<channel>@<start>/<end>,...   Dahua recordings besides the catalogue,
//                         times as yyyy-MM-ddTHH:mm:ss (the end may be a time of the
//                         same day).
struct SSimMakerConfig {
    int onvifKind = -1;
    int onvifIndex = 0;
    int onvifEntries = -1;
    int loginHandle = 0;
    bool forceLoginError = false;
    int loginError = 0;
    QList<SSimMakerRecording> records;

    // Reads the keys of the current group; empty on success, else what is wrong.
    QString Load(const QSettings& ini);
};
