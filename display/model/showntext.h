#pragma once

#include "textbuffer.h"

#include <functional>
#include <QString>

// The text of a TextBuffer as a view shows it and accessibility clients read it, and what those
// clients are told as it changes.
//
// Lines are joined by one line feed each; control characters other than the tab, and zero
// bytes, show as their Unicode control pictures, which take one UTF-16 unit each as the characters
// do, so offsets are
// those of the buffer's LineOffsets.
//
// What changed is told with each refresh, from the frame's record: each of its edits as a removal
// and an insertion at an offset, never more than what changed, from the top down, so that every
// offset is one of the text as the listener knows it by then. Nothing is computed while no one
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

    // One row's UTF-8 bytes as shown.
    static QString row(QByteArrayView utf8);
    QString text(TextPosition from, TextPosition to) const;

    // Tells what changed since the last refresh; `changes` is the frame's record.
    void refreshed(const TextChanges &changes);

    // Where two texts differ, as the removal and the insertion that turn one into the other;
    // what both share at their start and at their end is left out, whole characters at a time.
    static Change changeBetween(const QString &before, const QString &after);

private:
    const TextBuffer &buffer;
    std::function<bool()> listening;
    std::function<void(const Change &)> tell;
};
