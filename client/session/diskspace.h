#pragma once

#include <QByteArray>

#include <functional>

namespace torvik {

// Free space in MiB of the file system that holds a record folder. A folder that does
// not exist yet is measured on its nearest existing parent. -1 when nothing can be
// measured.
qint64 FreeSpaceMiB(const QByteArray& path);

// Tests: every FreeSpaceMiB answers through this source until it is set back to empty.
void SetFreeSpaceSourceForTest(std::function<qint64(const QByteArray&)> source);

}  // namespace torvik
