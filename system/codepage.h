#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The system code page: the one in which received bytes and the log file are text, and in
// which a settings file without a byte-order mark is read and written. On Windows it is the
// ANSI code page the system reports; on other systems it is UTF-8, as Qt uses for local text.
namespace SystemCodePage {

bool isUtf8();
QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);

} // namespace SystemCodePage
