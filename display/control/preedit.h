#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

class QInputMethodEvent;

// The text an input method is composing, shown at the caret until it is committed or dropped. It
// is drawn with the formats the method gives (Windows' method underlines the text being typed
// with dashes and shows the part being converted inverted); where the method gives none, the
// whole text is underlined, as the platform's controls mark a composition. The method also says
// where in it the caret stands, and whether it shows.
class Preedit
{
public:
    // Takes the composition of the event: its text, formats and caret; an empty text ends it.
    void set(const QInputMethodEvent &event);
    bool isEmpty() const { return text.isEmpty(); }
    bool caretShown() const { return showCaret; }

    // Lays out a row as shown with the composition at the UTF-16 offset: the text after the
    // offset moves along. The composition's formats apply, and the given ones (such as the
    // selection's), in the row's own offsets.
    void layOutRow(QTextLayout &layout, const QString &shown, int at,
                   QList<QTextLayout::FormatRange> more) const;
    // Where the caret stands in a row laid out so, the composition at the offset.
    qreal caretX(const QTextLayout &layout, int at) const;

private:
    QString text;
    QList<QTextLayout::FormatRange> formats;
    int caret = 0;
    bool showCaret = true;
};
