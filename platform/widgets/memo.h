#pragma once

#include "linestore.h"

#include <QAbstractScrollArea>
#include <QByteArrayView>

// A multi-line text display that the user may also type into. Its text is divided into lines
// by CR LF only; a lone CR or LF stays inside its line. Long lines are not wrapped. The line
// count leaves out an empty last line. Adding a line appends "T CR LF" when the text is empty or
// ends with CR LF, else "CR LF T".
//
// Built for a flood of added lines: the text lives in a compact line store with an O(1) line
// count, and the view lays out and paints only the visible lines, once per frame.
class Memo : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit Memo(QWidget *parent = nullptr);

    // Empties the whole text.
    void clear();
    // Adds one line; the bytes are text in the system code page and may hold CR LF pairs.
    void addLine(QByteArrayView text);
    qsizetype lineCount() const;
    // The whole text, lines joined by CR LF.
    QString text() const;
    const LineStore &store() const;
};
