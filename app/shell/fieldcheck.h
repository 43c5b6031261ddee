#pragma once

// The one check of the address and port fields of every page and dialog. A field holds
// what the operator typed, in range or not, until the save reads it; the save refuses a
// value that is no address or port with a message naming the field, and sends nothing.
#include <QString>

#include <cstdint>

class QLineEdit;

namespace fieldcheck {

// Exactly four decimal parts 0 to 255, ASCII digits only, into a word whose lowest byte
// is the first part; false, and the word untouched, for anything else.
bool parseIpv4(const QString& dotted, uint32_t* word);
// An address field: the blanks an input mask leaves in unfilled places do not count.
bool addressOf(const QLineEdit* field, uint32_t* word);

// A port field holds ASCII digits only; nothing typed is rewritten.
void portField(QLineEdit* field);
// Shows a port the device sent. While the text stays as shown the value goes back as the
// device sent it, whatever it is.
void showPort(QLineEdit* field, int64_t value);
// The port to send: the device's own while untouched, else the typed number, which must
// be 1 to 65535; false for an empty field or any other text.
bool portOf(const QLineEdit* field, int64_t* value);

}  // namespace fieldcheck
