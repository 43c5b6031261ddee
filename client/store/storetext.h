#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Text helpers of the stores.
namespace torvik::store {

// Whether bytes are well-formed UTF-8.
bool IsUtf8(const QByteArray& bytes);

// Copies text into a fixed field of size bytes, cut at a character boundary so that
// a terminating zero fits, the rest zero-filled. False when the text had to be cut.
bool CopyText(char* field, std::size_t size, const QByteArray& text);

// The bytes of a field up to its first zero, at most size of them.
QByteArray FieldText(const char* field, std::size_t size);

// A decimal text as a 32-bit value, 0 for a null text.
int32_t ReadXmlInt(const char* text);

}  // namespace torvik::store
