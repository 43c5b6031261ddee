/*
 * Turns an address or port field into its translated error message. The switch only picks an
 * English literal marked for the translation tools; the lookup happens at the end on each call.
 */
#include "addresstexts.h"

#include <QCoreApplication>

namespace addresstexts {

QString error(Field field)
{
    const char* text = "";
    switch (field) {
    case Field::Ip: text = QT_TRANSLATE_NOOP("addresstexts", "IP address error"); break;
    case Field::Submask: text = QT_TRANSLATE_NOOP("addresstexts", "Submask address error"); break;
    case Field::Gateway: text = QT_TRANSLATE_NOOP("addresstexts", "Gateway address error"); break;
    case Field::Dns: text = QT_TRANSLATE_NOOP("addresstexts", "DNS address error"); break;
    case Field::Port: text = QT_TRANSLATE_NOOP("addresstexts", "Port error"); break;
    case Field::TcpPort: text = QT_TRANSLATE_NOOP("addresstexts", "TCP Port error"); break;
    case Field::HttpPort: text = QT_TRANSLATE_NOOP("addresstexts", "Http Port error"); break;
    case Field::OnvifPort: text = QT_TRANSLATE_NOOP("addresstexts", "Onvif Port error"); break;
    }
    // The context must equal the one in the marks above, or the lookup finds nothing and returns
    // the English text.
    return QCoreApplication::translate("addresstexts", text);
}

}  // namespace addresstexts
