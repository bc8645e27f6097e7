#pragma once

#include "textbuffer.h"

#include <functional>
#include <QMetaObject>
#include <QString>

// The text of a TextBuffer as a view shows it and accessibility clients read it, and what those
// clients are told as it changes.
//
// Lines are joined by one line feed each; control characters and zero bytes show as their
// Unicode control pictures, which take one UTF-16 unit each as the characters do, so offsets are
// those of the buffer's LineOffsets.
//
// Each change is told as a removal and an insertion at an offset, never more than what changed:
// lines added in a burst together with the next refresh, an edit as it is made, as its smallest
// change. Before an edit, the lines added since the last refresh are told first, so that the
// edit's offsets are those of a text the listener knows. Nothing is computed while no one
// listens.
class ShownText
{
public:
    struct Change
    {
        qsizetype at;
        QString removed;
        QString inserted;
    };

    ShownText(const TextBuffer &buffer, std::function<bool()> listening,
              std::function<void(const Change &)> tell);
    ~ShownText();
    ShownText(const ShownText &) = delete;
    ShownText &operator=(const ShownText &) = delete;

    // One row's UTF-8 bytes as shown.
    static QString row(QByteArrayView utf8);
    QString text(TextPosition from, TextPosition to) const;

    // Tells of the text added since the last refresh or edit; `changes` is the frame's record.
    void refreshed(const TextChanges &changes);

    // Where two texts differ, as the removal and the insertion that turn one into the other;
    // what both share at their start and at their end is left out, whole characters at a time.
    static Change changeBetween(const QString &before, const QString &after);

private:
    void tellAdded(TextPosition from);
    // Before an edit: keeps what listeners know of the rows about to change.
    void editAhead(qsizetype firstRow, qsizetype lastRow);
    // After it: tells what changed of those rows.
    void edited(qsizetype firstRow);

    const TextBuffer &buffer;
    std::function<bool()> listening;
    std::function<void(const Change &)> tell;
    // The edit under way: whether it is told, the rows after it, and its rows as they were.
    bool editTold = false;
    qsizetype rowsBelowEdit = 0;
    QString beforeEdit;
    QMetaObject::Connection connections[2];
};
