/*
 * Keeps the latest composition event as text, formats and caret, and splices them into a row's
 * layout; caretX needs a layout that layOutRow filled with the same offset.
 */
#include "preedit.h"

#include <algorithm>
#include <QInputMethodEvent>
#include <QTextCharFormat>

void Preedit::set(const QInputMethodEvent &event)
{
    text = event.preeditString();
    formats.clear();
    // Holds unless a Cursor attribute says otherwise: the caret after the last unit, shown.
    caret = int(text.size());
    showCaret = true;
    for (const QInputMethodEvent::Attribute &attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            caret = std::clamp(attribute.start, 0, int(text.size()));
            showCaret = attribute.length != 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format =
                qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid())
                formats.append({attribute.start, attribute.length, format});
        }
    }
    if (formats.isEmpty()) {
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        formats.append({0, int(text.size()), underlined});
    }
}

void Preedit::layOutRow(QTextLayout &layout, const QString &shown, int at,
                        QList<QTextLayout::FormatRange> more) const
{
    // With the composition at 3 and two units long, a range starting at 3 moves to 5; one starting
    // at 2 stays, its length unchanged.
    for (QTextLayout::FormatRange &range : more) {
        if (range.start >= at)
            range.start += int(text.size());
    }
    // Copied, as the stored starts count from the composition's own start.
    for (QTextLayout::FormatRange range : formats) {
        range.start += at;
        more.append(range);
    }
    layout.setText(shown);
    layout.setPreeditArea(at, text);
    layout.setFormats(more);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

qreal Preedit::caretX(const QTextLayout &layout, int at) const
{
    return layout.lineAt(0).cursorToX(at + caret);
}
