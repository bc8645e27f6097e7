#pragma once

#include <QStringView>
#include <QtGlobal>

// Converts a whole-number text to a signed 32-bit value: optional leading spaces, an optional
// sign, then decimal digits (within the signed 32-bit range) or up to eight hexadecimal digits
// after "$", "0x", "0X", "x" or "X" (taken as a 32-bit pattern, so "$FFFFFFFF" is -1).
// Nothing may follow the digits. Anything else throws ConversionError:
// "'<text>' is not a valid integer value".
qint32 toWholeNumber(QStringView text);
