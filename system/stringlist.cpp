#include "stringlist.h"

#include "codepage.h"
#include "errors.h"
#include "fileownership.h"
#include "filesharing.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QByteArrayView utf8Mark("\xEF\xBB\xBF", 3);
constexpr QByteArrayView utf16LittleEndianMark("\xFF\xFE", 2);
constexpr QByteArrayView utf16BigEndianMark("\xFE\xFF", 2);

[[noreturn]] void throwReadError(const QString &path, const QString &reason)
{
    throw InOutError(u"Cannot open file \"%1\". %2"_s.arg(displayPath(path), reason));
}

[[noreturn]] void throwCreateError(const QString &path, const QString &reason)
{
    throw InOutError(u"Cannot create file \"%1\". %2"_s.arg(displayPath(path), reason));
}

// A second mark right after the first is text, not a mark, so the decoder must keep it;
// Stateless makes a sequence cut off at the end an error instead of a pending remainder.
QString decodeStrictly(const QString &path, QStringConverter::Encoding encoding,
                       QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom |
                                         QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw EncodingError(u"The text of \"%1\" cannot be converted: it is not valid %2"_s.arg(
            displayPath(path), QLatin1StringView(QStringConverter::nameForEncoding(encoding))));
    return text;
}

// UTF-16 text with one byte too many: a line break added by an 8-bit tool, a file cut short.
// The stray last byte is no character and is dropped, so that the lines before it read as they
// stand; the decoder would make it a replacement character, which would end up in the last
// line's value.
QByteArrayView wholeCodeUnits(QByteArrayView bytes)
{
    return bytes.first(bytes.size() - bytes.size() % 2);
}

QString decode(const QString &path, QByteArrayView bytes, TextEncoding &encoding)
{
    if (bytes.startsWith(utf8Mark)) {
        encoding = TextEncoding::Utf8;
        return decodeStrictly(path, QStringConverter::Utf8, bytes.sliced(utf8Mark.size()));
    }
    if (bytes.startsWith(utf16LittleEndianMark)) {
        encoding = TextEncoding::Utf16LittleEndian;
        return decodeStrictly(path, QStringConverter::Utf16LE,
                              wholeCodeUnits(bytes.sliced(utf16LittleEndianMark.size())));
    }
    if (bytes.startsWith(utf16BigEndianMark)) {
        encoding = TextEncoding::Utf16BigEndian;
        return decodeStrictly(path, QStringConverter::Utf16BE,
                              wholeCodeUnits(bytes.sliced(utf16BigEndianMark.size())));
    }
    encoding = TextEncoding::SystemCodePage;
    return SystemCodePage::decode(bytes);
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start).toString());
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start).toString());
    return lines;
}

QByteArray encode(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return utf8Mark.toByteArray() + text.toUtf8();
    case TextEncoding::Utf16LittleEndian:
        return utf16LittleEndianMark.toByteArray() +
               QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(text));
    case TextEncoding::Utf16BigEndian:
        return utf16BigEndianMark.toByteArray() +
               QByteArray(QStringEncoder(QStringConverter::Utf16BE).encode(text));
    case TextEncoding::SystemCodePage:
        break;
    }
    const QByteArray bytes = SystemCodePage::encode(text);
    return SystemCodePage::isUtf8() ? utf8Mark.toByteArray() + bytes : bytes;
}

// Writes a new file that takes the place of the one at path in one step, so that a failed write
// leaves the old file whole. Returns false, having changed nothing, where an existing file cannot
// be replaced as it was: the folder takes no new file, or the new one cannot be given the old
// one's owner, group and permission bits.
bool replaceInOneStep(const QString &path, bool exists, const QByteArray &bytes)
{
    // On Windows QSaveFile opens the new file sharing it with nobody, as writing in place does
    // (filesharing.h); it cannot take the old one's place while another program holds that.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (exists)
            return false;
        throwCreateError(path, file.errorString());
    }
    if (exists && !takeOverOwnership(file, path))
        return false;
    if (file.write(bytes) != bytes.size() || !file.commit())
        throwWriteError(path, file.errorString());
    return true;
}

void writeInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (QString reason; !openForRewriting(file, reason))
        throwCreateError(path, reason);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throwWriteError(path, file.errorString());
}

} // namespace

void StringList::loadFromFile(const QString &path)
{
    QFile file(path);
    if (QString reason; !openForReading(file, reason))
        throwReadError(path, reason);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throwReadError(path, file.errorString());

    TextEncoding encoding = TextEncoding::SystemCodePage;
    QStringList lines = splitLines(decode(path, bytes, encoding));
    m_lines = std::move(lines);
    m_encoding = encoding;
}

void StringList::saveToFile(const QString &path) const
{
    // QSaveFile asks the system whether the file may be written, and the system says yes to
    // root whatever the permission bits; a read-only file must stay read-only for everyone.
    const bool exists = QFileInfo::exists(path);
    if (exists && !(QFile::permissions(path) & QFileDevice::WriteOwner))
        throwCreateError(path, u"The file is read-only"_s);

    QString text;
    for (const QString &line : m_lines) {
        text += line;
        text += u"\r\n"_s;
    }
    const QByteArray bytes = encode(text, m_encoding);

    if (!replaceInOneStep(path, exists, bytes))
        writeInPlace(path, bytes);
}
