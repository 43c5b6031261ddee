#pragma once

#include <cstddef>

#include <QByteArray>
#include <QString>

class QSemaphore;

// The longest path MakePath takes (its work area is 500 bytes: the path, a final
// separator and a zero).
constexpr std::size_t kMaxMakePathLength = 498;

// Creates every missing folder of path, level by level; "\" counts as "/". True
// when every level exists at the end. Levels that exist are passed over, folders
// made before a failure stay. Refuses an empty path and one longer than
// kMaxMakePathLength.
bool MakePath(const char* path);

// Whether name is one plain file name: not empty, no separator, no "..", no control
// character. Names that come from devices and users are checked before they join a path.
bool IsPlainFileName(const QByteArray& name);

// The text before the first ":", or an empty text when there is none.
QString TextBeforeColon(const QString& text);

// Takes the permits the semaphore holds now, waiting at most 100 ms for them, so
// that the next acquire blocks until a new release. False, and the semaphore
// untouched, when another thread took some of them first.
bool DrainSemaphore(QSemaphore& semaphore);

// Converts UTF-8 to the local 8-bit encoding for the player libraries, one
// character at a time: a stray byte is dropped, a character above U+FFFF keeps its
// low 16 bits, a sequence cut short by the end of the text is dropped. Writes at
// most outSize - 1 bytes, never part of a character, then a zero. False when the
// text had to be cut short.
bool Utf8ToAnsi(const char* utf8, char* out, std::size_t outSize);
