#pragma once

#include "linestore.h"

#include <QAccessibleWidget>

class Memo;

// What accessibility clients see of a Memo: an editable multi-line text whose lines are joined
// by one line feed each and read as the view shows them, control characters as their pictures.
// Offsets count UTF-16 units, so a line break is one character, as it is for the caret.
//
// Clients learn of changes through the memo's announcements below. Lines added in a burst are
// announced together with the view's next refresh, never one by one, and nothing is announced
// or computed while no client is active.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit MemoAccessible(Memo *memo);

    // Gives every Memo this interface; calling it again does nothing.
    static void install();

    // Announces the lines added since the last announcement, and a moved caret or selection.
    static void announceRefresh(Memo &memo);

    // Announces an edit of the rows from `firstRow` to `lastRow`, whichever text replaces them:
    // made before the edit, announce() after it, once the memo's offsets know of the edit.
    class Edit
    {
    public:
        Edit(Memo &memo, qsizetype firstRow, qsizetype lastRow);
        void announce() const;

    private:
        Memo &memo;
        qsizetype firstRow;
        qsizetype rowsBelow;
        bool active;
        QString before;
    };

    // Where two texts differ, as the removal and the insertion that turn one into the other;
    // what both share at their start and at their end is left out, whole characters at a time.
    struct Change
    {
        qsizetype at;
        QString removed;
        QString inserted;
    };
    static Change changeBetween(const QString &before, const QString &after);

    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    using QAccessibleWidget::text;

private:
    enum class Side { Before, At, After };

    // The text between the two places as clients read it.
    static QString shownText(const Memo &memo, TextPosition from, TextPosition to);

    Memo *memo() const;
    QString textAround(int offset, QAccessible::TextBoundaryType boundaryType, Side side,
                       int *startOffset, int *endOffset) const;
    TextPosition positionAt(int offset) const;
    int offsetOf(TextPosition at) const;
};
