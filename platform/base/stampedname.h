#pragma once

#include <QString>

namespace torvik {

// folder + "/" + the time to the millisecond ("yyyyMMddhhmmsszzz") + suffix, for a
// picture taken now: later than every name this process has given before, whatever
// the folder, and not taken on disk. Snapshots of every pane are asked for in one
// pass, well within a millisecond, and the picture is written later on another
// thread: without this two of them would take one name, the later over the earlier.
QString NextStampedPath(const QString& folder, const QString& suffix);

}  // namespace torvik
