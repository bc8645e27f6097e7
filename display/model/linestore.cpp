#include "linestore.h"

#include "system/codepage.h"

#include <algorithm>
#include <utility>

namespace {

// The offset of the next CR LF pair at or after `from`, or -1.
qsizetype findBreak(QByteArrayView text, qsizetype from)
{
    for (qsizetype cr = text.indexOf('\r', from); cr >= 0; cr = text.indexOf('\r', cr + 1)) {
        if (cr + 1 < text.size() && text[cr + 1] == '\n')
            return cr;
    }
    return -1;
}

// Gives take each piece of the text between its CR LF pairs, in order: one more than the pairs.
template <typename Take> void forEachLine(QByteArrayView text, Take take)
{
    qsizetype start = 0;
    for (qsizetype lineBreak = findBreak(text, 0); lineBreak >= 0;
         lineBreak = findBreak(text, start)) {
        take(text.sliced(start, lineBreak - start));
        start = lineBreak + 2;
    }
    take(text.sliced(start));
}

} // namespace

LineStore::LineStore() : lines(1) {}

LineStore::Rows LineStore::clear()
{
    return std::exchange(lines, Rows(1));
}

void LineStore::addLine(QByteArrayView text, bool lineBreak)
{
    // Every code page the system may use for its ANSI text gives the ASCII characters the bytes
    // UTF-8 gives them: such a text is stored as it came, without a decode and a re-encode.
    const bool storable = SystemCodePage::isUtf8()
                              ? text.isValidUtf8()
                              : std::all_of(text.begin(), text.end(), [](char byte) {
                                    return static_cast<unsigned char>(byte) < 0x80;
                                });
    if (storable)
        appendUtf8(text, lineBreak);
    else
        appendUtf8(SystemCodePage::decode(text).toUtf8(), lineBreak);
}

void LineStore::appendUtf8(QByteArrayView text, bool lineBreak)
{
    // The last row is empty exactly when the text is empty or ends with CR LF.
    const bool atLineStart = lines.back().isEmpty();
    if (!atLineStart)
        lines.emplace_back();
    // The first line goes into the last row, empty either way.
    bool first = true;
    forEachLine(text, [this, &first](QByteArrayView line) {
        if (std::exchange(first, false))
            lines.back() = line.toByteArray();
        else
            lines.push_back(line.toByteArray());
    });
    // A CR LF that follows the text cannot pair with its last byte: it ends the text's last line.
    if (lineBreak)
        lines.emplace_back();
    if (atLineStart || (text.isEmpty() && !lineBreak))
        lines.emplace_back();
}

QString LineStore::text() const
{
    return text({0, 0}, end());
}

QString LineStore::text(TextPosition from, TextPosition to) const
{
    Q_ASSERT(from <= to && to <= end());
    if (from.line == to.line)
        return QString::fromUtf8(row(from.line).sliced(from.column, to.column - from.column));
    const QByteArray joined = joinRows(lines, from.line, to.line + 1);
    const qsizetype afterEnd = row(to.line).size() - to.column;
    return QString::fromUtf8(
        QByteArrayView(joined).sliced(from.column, joined.size() - from.column - afterEnd));
}

QByteArray LineStore::joinRows(const Rows &rows, qsizetype first, qsizetype end)
{
    qsizetype size = 0;
    for (qsizetype i = first; i < end; ++i)
        size += rows[size_t(i)].size() + 2;
    QByteArray text;
    text.reserve(size);
    for (qsizetype i = first; i < end; ++i) {
        if (i > first)
            text.append("\r\n");
        text.append(rows[size_t(i)]);
    }
    return text;
}

TextPosition LineStore::next(TextPosition at) const
{
    const QByteArrayView line = row(at.line);
    if (at.column < line.size()) {
        qsizetype column = at.column + 1;
        while (column < line.size() && isContinuationByte(line[column]))
            ++column;
        return {at.line, column};
    }
    return at.line + 1 < rowCount() ? TextPosition{at.line + 1, 0} : at;
}

TextPosition LineStore::previous(TextPosition at) const
{
    if (at.column > 0) {
        const QByteArrayView line = row(at.line);
        qsizetype column = at.column - 1;
        while (column > 0 && isContinuationByte(line[column]))
            --column;
        return {at.line, column};
    }
    return at.line > 0 ? TextPosition{at.line - 1, row(at.line - 1).size()} : at;
}

LineStore::Rows LineStore::rows(qsizetype first, qsizetype count) const
{
    Q_ASSERT(first >= 0 && count >= 0 && first + count <= rowCount());
    const auto begin = lines.begin() + first;
    return Rows(begin, begin + count);
}

void LineStore::replaceRows(qsizetype first, qsizetype count, const Rows &replacement)
{
    Q_ASSERT(first >= 0 && count >= 0 && first + count <= rowCount());
    Q_ASSERT(!replacement.empty() || count < rowCount());
    const auto begin = lines.begin() + first;
    lines.insert(lines.erase(begin, begin + count), replacement.begin(), replacement.end());
}

// Puts the text in place of the range and splits what results anew, since the edit can also
// bring a lone CR and a lone LF together into a line break.
TextPosition LineStore::replace(TextPosition from, TextPosition to, QStringView text)
{
    Q_ASSERT(from <= to && to <= end());
    const QByteArray utf8 = text.toUtf8();
    const QByteArrayView tail = row(to.line).sliced(to.column);
    QByteArray merged;
    merged.reserve(from.column + utf8.size() + tail.size());
    merged.append(row(from.line).first(from.column)).append(utf8).append(tail);

    QList<QByteArrayView> parts;
    forEachLine(merged, [&parts](QByteArrayView line) { parts.append(line); });

    const qsizetype oldCount = to.line - from.line + 1;
    if (parts.size() > oldCount)
        lines.insert(lines.begin() + (from.line + oldCount), size_t(parts.size() - oldCount),
                     QByteArray());
    else if (parts.size() < oldCount)
        lines.erase(lines.begin() + (from.line + parts.size()),
                    lines.begin() + (from.line + oldCount));

    // Where the edit ends; a place between a CR and an LF that came together falls back to the
    // end of the line before them.
    const qsizetype endOffset = from.column + utf8.size();
    TextPosition result = end();
    qsizetype partStart = 0;
    bool found = false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const qsizetype size = parts.at(i).size();
        if (!found && endOffset <= partStart + size + 1) {
            result = {from.line + i, qMin(endOffset - partStart, size)};
            found = true;
        }
        partStart += size + 2;
        // A lone part is the merged line whole: the row takes it over rather than a copy.
        lines[size_t(from.line + i)] =
            parts.size() == 1 ? std::move(merged) : parts.at(i).toByteArray();
    }
    return result;
}
