#pragma once

#include "display/model/showntext.h"

#include <optional>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <utility>

class Memo;

// What accessibility clients see of a Memo: an editable multi-line text whose lines are joined
// by one line feed each and read as the view shows them, control characters as their pictures.
// Offsets count UTF-16 units, so a line break is one character, as it is for the caret.
//
// The interface announces the memo's changes to clients as ShownText tells them, and a moved caret
// or selection with each refresh of the view. Nothing is announced or computed while no client is
// active.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit MemoAccessible(Memo *memo);
    ~MemoAccessible() override;

    // Gives the memo its interface at once, so that its changes are announced from the start
    // whether or not a client has asked for it yet.
    static void attach(Memo *memo);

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

    void announce(const ShownText::Change &change);
    // Announces what the refresh's changes bring: added text, a moved caret or selection.
    void refreshed(const TextChanges &changes);

    // The view, for places on the screen and for placing the caret.
    Memo *memo() const;
    QString textAround(int offset, QAccessible::TextBoundaryType boundaryType, Side side,
                       int *startOffset, int *endOffset) const;
    // The word, the run of white space or the line break that holds the character at the place,
    // as the memo's own word motions find them; none at the end of the text.
    std::optional<std::pair<TextPosition, TextPosition>> wordHolding(TextPosition at) const;
    std::optional<std::pair<TextPosition, TextPosition>> wordAround(TextPosition at,
                                                                    Side side) const;
    TextPosition positionAt(int offset) const;
    int offsetOf(TextPosition at) const;

    const TextBuffer &buffer;
    ShownText shown;
    QMetaObject::Connection connection;
};
