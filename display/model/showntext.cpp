/*
 * Gives rows their displayed form and reports edits in it. refreshed() takes the old rows from the
 * record and the new ones from the buffer, so it must run before the buffer is edited further.
 * Both pass through row(), changeBetween() trims what they share, and the result is moved to its
 * offset in the whole text before tell gets it.
 */
#include "showntext.h"

#include "sharedends.h"

#include <QStringList>
#include <utility>

ShownText::ShownText(const TextBuffer &buffer, std::function<bool()> listening,
                     std::function<void(const Change &)> tell)
    : buffer(buffer), listening(std::move(listening)), tell(std::move(tell))
{
}

QString ShownText::row(QByteArrayView utf8)
{
    QString shown = QString::fromUtf8(utf8);
    for (QChar &c : shown) {
        // A zero byte becomes U+2400, and 0x1B becomes U+241B.
        if (c.unicode() < 0x20 && c != u'\t')
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    return shown;
}

QString ShownText::text(TextPosition from, TextPosition to) const
{
    const LineStore &lines = buffer.lines();
    QString text;
    for (qsizetype index = from.line; index <= to.line; ++index) {
        const QByteArrayView bytes = lines.row(index);
        // Counting units in the stored bytes fits the shown row too: a control picture takes more
        // bytes than its character, but also one unit.
        const qsizetype first = index == from.line ? utf16Length(bytes.first(from.column)) : 0;
        const QString shown = row(bytes);
        const qsizetype last =
            index == to.line ? utf16Length(bytes.first(to.column)) : shown.size();
        text += QStringView(shown).sliced(first, last - first);
        if (index < to.line)
            text += u'\n';
    }
    return text;
}

// Listeners are told only what changed, not the whole rows.
void ShownText::refreshed(const TextChanges &changes)
{
    if (changes.edits.empty() || !listening())
        return;
    const LineStore &lines = buffer.lines();
    for (const TextChanges::Edit &edit : changes.edits) {
        QStringList replaced;
        for (const QByteArray &bytes : edit.replaced)
            replaced.append(row(bytes));
        const qsizetype lastRow = edit.firstRow + edit.rowsNow - 1;
        Change change = changeBetween(
            replaced.join(u'\n'), text({edit.firstRow, 0}, {lastRow, lines.row(lastRow).size()}));
        // Edits above this one have been told already, so the row's start in the present text is
        // also its start for the listener.
        change.at += buffer.offsets().offsetOf({edit.firstRow, 0});
        tell(change);
    }
}

ShownText::Change ShownText::changeBetween(const QString &before, const QString &after)
{
    auto [head, tail] = sharedEnds(before, after);
    // U+1F600 and U+1F601 share their high surrogate: head goes back from 1 to 0, so that the pair
    // is replaced whole.
    if (head > 0 && before[head - 1].isHighSurrogate())
        --head;
    if (tail > 0 && before[before.size() - tail].isLowSurrogate())
        --tail;
    return {head, before.sliced(head, before.size() - head - tail),
            after.sliced(head, after.size() - head - tail)};
}
