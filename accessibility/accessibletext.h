#pragma once

#include <QAccessibleTextInterface>
#include <QRect>
#include <QString>

// The accessible text interface of a text that clients read but cannot select or edit: no
// caret, no selection, no attributes. Qt's default implementations find the characters, words,
// sentences and lines around an offset in the text that content() gives.
class AccessibleReadOnlyText : public QAccessibleTextInterface
{
public:
    virtual QString content() const = 0;

    QString text(int startOffset, int endOffset) const override
    {
        return content().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(content().size()); }

    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }
};
