#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The one rule for the fixed text fields of records and messages. A field always
// ends in a zero; a text that does not fit is refused where the caller has a result
// to give (Put), otherwise cut at a character boundary (PutCut), never in the middle
// of a UTF-8 sequence. Reading never passes the field's width.
namespace fixedtext {

// The bytes of a field up to its first zero, at most width of them.
QByteArray Bytes(const char* field, std::size_t width);
// As text: the local 8-bit encoding (UTF-8) or Latin-1. An empty field gives an
// empty, never a null, text (a null text binds as SQL NULL).
QString Local(const char* field, std::size_t width);
QString Latin(const char* field, std::size_t width);
// False, and out untouched, when the field holds no zero within its width.
bool Read(const char* field, std::size_t width, QByteArray& out);
// Whether the field holds exactly text.
bool Equals(const char* field, std::size_t width, const QByteArray& text);

// Whole or nothing: the text and a zero, the rest zero-filled. False, the field
// untouched, when they do not fit. `text` may itself be a field of sourceWidth bytes
// without a terminator; null counts as empty.
bool Put(char* field, std::size_t width, const char* text, std::size_t sourceWidth = SIZE_MAX);
bool Put(char* field, std::size_t width, const QByteArray& text);
// Cut to fit: at most width - 1 bytes, never part of a character, then zeros. False
// when the text had to be cut.
bool PutCut(char* field, std::size_t width, const QByteArray& text);
bool PutCut(char* field, std::size_t width, const char* text, std::size_t sourceWidth = SIZE_MAX);
// For the record formats whose texts may fill the whole width without a zero (user
// names and passwords of the address change, names of view projects, the update
// answer): the bytes, at most width of them, then zeros.
void PutWhole(char* field, std::size_t width, const QByteArray& bytes);
// Cuts a field that holds no zero, by the rule.
void Terminate(char* field, std::size_t width);

// At most max bytes of a UTF-8 text, never part of a character.
QByteArray CutAtCharacter(const QByteArray& utf8, qsizetype max);
// Drops a character cut short at the end, as a copy into a full field leaves it.
QByteArray DropCutCharacter(QByteArray bytes);
bool IsUtf8(const QByteArray& bytes);

// The same for array fields, whose width the compiler knows.
template <std::size_t N>
QByteArray Bytes(const char (&field)[N]) { return Bytes(field, N); }
template <std::size_t N>
bool Put(char (&field)[N], const QByteArray& text) { return Put(field, N, text); }
template <std::size_t N>
bool PutCut(char (&field)[N], const QByteArray& text) { return PutCut(field, N, text); }
template <std::size_t N>
void Terminate(char (&field)[N]) { Terminate(field, N); }

}  // namespace fixedtext
