#pragma once

#include "lineoffsets.h"

#include <QAccessibleWidget>
#include <QMetaObject>

class Memo;

// What accessibility clients see of a Memo: an editable multi-line text whose lines are joined
// by one line feed each and read as the view shows them, control characters as their pictures.
// Offsets count UTF-16 units, so a line break is one character, as it is for the caret.
//
// The interface announces the memo's changes to clients. Lines added in a burst are announced
// together with the view's next refresh, never one by one; an edit is announced as it is made,
// as its smallest change. Nothing is announced or computed while no client is active.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit MemoAccessible(Memo *memo);
    ~MemoAccessible() override;

    // Gives the memo its interface at once, so that its changes are announced from the start
    // whether or not a client has asked for it yet.
    static void attach(Memo *memo);

    // What clients have been told of.
    struct Told
    {
        TextPosition end;
        TextPosition caret;
        TextPosition anchor;
    };
    // What a refresh announces, going from what clients were told to how things stand now.
    struct Refresh
    {
        bool textAdded;
        bool selectionChanged;
        bool caretMoved;
    };
    static Refresh refreshBetween(const Told &told, const Told &now);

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
    QString shownText(TextPosition from, TextPosition to) const;
    Told nowStanding() const;

    // Announces the text added since the last announcement, and a moved caret or selection.
    void announceRefresh();
    // Before an edit: brings clients up to the text as it stands and keeps what they know of
    // the rows about to change.
    void noteEditAhead(qsizetype firstRow, qsizetype lastRow);
    // After it: what changed of those rows.
    void announceEdit(qsizetype firstRow);

    Memo *memo() const;
    const LineStore &lines() const;
    QString textAround(int offset, QAccessible::TextBoundaryType boundaryType, Side side,
                       int *startOffset, int *endOffset) const;
    TextPosition positionAt(int offset) const;
    int offsetOf(TextPosition at) const;

    LineOffsets offsets;
    Told told;
    // The edit under way, between the buffer's two notifications of it: whether a client was
    // active as it began, the rows after it, and what clients knew of its rows.
    bool editWatched = false;
    qsizetype rowsBelowEdit = 0;
    QString beforeEdit;
    QMetaObject::Connection connections[3];
};
