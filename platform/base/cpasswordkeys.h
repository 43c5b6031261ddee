#pragma once

#include <QByteArray>

// The 8-byte keys of the password ciphers. They belong to the installation, never
// to the program: group [Install], keys DevicePasswordKey, UserPasswordKey (the
// library's stores) and LoginPasswordKey (the window program's remembered login),
// 16 hex digits each, of config.ini in the application folder.
//
// A missing or malformed key is replaced by a random one, written back at once and
// the file made readable by its owner only. Every password in devices.db and
// users.db, and the login password the main program remembers, can only be read
// with the key it was written with: a backup of those stores must carry
// config.ini, and restoring the stores without it loses their passwords.
//
// Both return an empty array when a new key could not be written to config.ini;
// a key that would not survive the process must not encipher anything.
QByteArray DevicePasswordKey();
QByteArray UserPasswordKey();
QByteArray LoginPasswordKey();
