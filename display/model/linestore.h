#pragma once

#include <deque>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

// A place in the text: a line and a byte offset into that line's UTF-8 bytes, always at the
// start of a character. Positions order as they stand in the text.
struct TextPosition
{
    qsizetype line = 0;
    qsizetype column = 0;

    friend auto operator<=>(const TextPosition &, const TextPosition &) = default;
};

// A byte that continues a UTF-8 character rather than begins one: no position lies before it.
inline bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The text of a display: one text divided into lines by the pair CR LF only. A lone CR or LF,
// any other control character and a zero byte stay inside their line.
//
// The store keeps the lines between the CR LF pairs, always at least one: the text "abc" CR LF
// is held as "abc" and an empty last line. The line count leaves that empty last line out, so
// the empty text counts 0, "abc" and "abc" CR LF count 1, "abc" CR LF CR LF counts 2; it is
// known without a scan.
//
// Lines are kept as UTF-8, one byte array each, to stay compact under a flood of added lines;
// bytes that are not valid in the system code page are kept as U+FFFD. They are held in blocks
// (a deque), so that adding a line never moves the lines already there: one array for all of
// them would have to be copied whole as it grows, a pause that lengthens with the text.
class LineStore
{
public:
    using Rows = std::deque<QByteArray>;

    LineStore();

    // Removes the whole text and hands over its rows, moved rather than copied.
    Rows clear();
    // Adds the line T, bytes in the system code page that may hold CR LF pairs of their own:
    // appends T CR LF when the text is empty or ends with CR LF, else CR LF T (CR LF CR LF when
    // T is empty). With lineBreak set, T is the text followed by CR LF, taken as they are rather
    // than joined.
    void addLine(QByteArrayView text, bool lineBreak = false);

    qsizetype lineCount() const { return rowCount() - (lines.back().isEmpty() ? 1 : 0); }
    // The lines as shown, the empty last line included: at least 1.
    qsizetype rowCount() const { return qsizetype(lines.size()); }
    // One row's UTF-8 bytes, without its line break.
    QByteArrayView row(qsizetype index) const { return lines[size_t(index)]; }

    // The whole text, lines joined by CR LF.
    QString text() const;
    QString text(TextPosition from, TextPosition to) const;

    TextPosition end() const { return {rowCount() - 1, lines.back().size()}; }
    // The position one character further or back, a line break counting as one character;
    // the end and the start of the text stay where they are.
    TextPosition next(TextPosition at) const;
    TextPosition previous(TextPosition at) const;

    // Puts the text, whose CR LF pairs become line breaks, in place of the text between the two
    // positions, and returns the position after it. In one step: a removal and an insertion
    // apart could part what the removal brought together.
    TextPosition replace(TextPosition from, TextPosition to, QStringView text);

    // The rows from `first` up to `end`, without it, joined by CR LF.
    static QByteArray joinRows(const Rows &rows, qsizetype first, qsizetype end);

    // Copies of `count` rows from `first` on, and their replacement by others, as a whole.
    Rows rows(qsizetype first, qsizetype count) const;
    void replaceRows(qsizetype first, qsizetype count, const Rows &replacement);

private:
    void appendUtf8(QByteArrayView text, bool lineBreak);

    Rows lines;
};
