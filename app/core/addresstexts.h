#pragma once

// The messages for an address or port field that holds no address or port, as the
// device's own TCP/IP page and the address change editor of a found device give them.
#include <QString>

namespace addresstexts {

enum class Field { Ip, Submask, Gateway, Dns, Port, TcpPort, HttpPort, OnvifPort };

QString error(Field field);

}  // namespace addresstexts
