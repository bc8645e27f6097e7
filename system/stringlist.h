#pragma once

#include <QString>
#include <QStringList>
#include <utility>

// The text encodings a string list reads and writes files in.
enum class TextEncoding {
    SystemCodePage, // no byte-order mark was found, or no file was read
    Utf8,
    Utf16LittleEndian,
    Utf16BigEndian,
};

// An ordered list of text lines with file reading and writing. The list remembers the encoding
// found by the last successful loadFromFile and writes in it.
//
// Reading: the first bytes decide the encoding, tested in this order: EF BB BF is UTF-8,
// FF FE UTF-16 little-endian, FE FF UTF-16 big-endian; the mark is no part of the text. Without
// a mark the bytes are text in the system code page. A lone last byte of UTF-16 text is dropped.
// Lines are cut at CR LF, a lone CR and a lone LF; a line break at the very end adds no empty line,
// so an empty file (or one holding only a mark) gives no lines.
//
// Writing: every line followed by CR LF, in the remembered encoding, with a byte-order mark
// exactly when that encoding is UTF-8 or UTF-16; this includes the system code page when it is
// UTF-8. The new contents are written beside the file and replace it in one step once complete,
// so a failed write leaves the previous file whole, wherever the new file can be given the old
// one's owner, group and permission bits. Where the folder takes no new file, or the new one
// could not be the old one's as it was, the existing file is written in place; a failed write
// may then leave it cut short.
//
// On Windows the file is shared as filesharing.h says: read, others may read it too; written,
// nobody else may open it.
class StringList
{
public:
    const QStringList &lines() const { return m_lines; }
    // Replaces the lines; the remembered encoding stays.
    void setLines(QStringList lines) { m_lines = std::move(lines); }
    TextEncoding encoding() const { return m_encoding; }

    // Replaces the lines and the encoding with those of the file. Throws InOutError (naming the
    // file's full path and the system's reason) when it cannot be read, EncodingError when its
    // bytes are not valid UTF-8 after a UTF-8 mark. On failure the list keeps its lines and
    // encoding.
    void loadFromFile(const QString &path);

    // Creates or replaces the file. Throws InOutError when it cannot be written, among others
    // when an existing file lacks its owner's write permission (even for a user who may write
    // anyway, such as root); the previous file then keeps its contents. An existing file keeps
    // its owner, group and permission bits.
    void saveToFile(const QString &path) const;

private:
    QStringList m_lines;
    TextEncoding m_encoding = TextEncoding::SystemCodePage;
};
