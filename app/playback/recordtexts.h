#pragma once

#include <QString>

#include <cstdint>

// Texts of a recording as the record lists show them.
namespace recordtexts {

// Kilobytes as "%0.1fGB", "%0.1fMB" or "%1KB"; 0 gives an empty text.
QString sizeText(int64_t kilobytes);
// Seconds as whole hours, minutes or seconds, unit straight after the number; a
// negative length (end before start) gives an empty text.
QString lengthText(int64_t seconds);
// "All", "IOAlarm", "MotionAlarm", "Regular", "Manual"; empty outside 0 to 4.
QString typeText(int type);

}  // namespace recordtexts
