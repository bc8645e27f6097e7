// The display's text under random sequences of what happens to it: lines arriving, also with
// autoclear, typing, selecting, deleting, Clear and undo, and frames in between, at which a view
// and the accessibility adapter read what changed. A plain string model is the oracle. After
// every step the buffer's text, line count, offsets and what it has to undo agree with the model;
// at every frame the record of changes covers what changed since the last one, and the text that
// accessibility clients were told, applied change by change, is the model's text as shown.

#include "display/model/showntext.h"
#include "display/model/textbuffer.h"
#include "fuzzcheck.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <QString>
#include <QStringList>
#include <string_view>
#include <utility>

namespace {

// Line breaks and their halves, control characters, and characters of one to four UTF-8 bytes
// and one or two UTF-16 units.
constexpr std::u16string_view Pieces[] = {
    u"a",      u"b",      u" ",
    u"\r\n",   u"\r\n",   u"\r",
    u"\n",     u"\t",     std::u16string_view(u"\0", 1),
    u"\u00e9", u"\u20ac", u"\U0001F600",
};

QString pieces(FuzzedDataProvider &input)
{
    QString text;
    for (int count = input.ConsumeIntegralInRange(0, 8); count > 0; --count) {
        const std::u16string_view piece =
            Pieces[input.ConsumeIntegralInRange<std::size_t>(0, std::size(Pieces) - 1)];
        text.append(QStringView(piece.data(), qsizetype(piece.size())));
    }
    return text;
}

// The model's rows: its text between the CR LF pairs, as the buffer keeps its lines.
QStringList rowsOf(const QString &text)
{
    return text.split(QStringLiteral("\r\n"));
}

qsizetype lineCountOf(const QStringList &rows)
{
    return rows.size() - (rows.constLast().isEmpty() ? 1 : 0);
}

// A position of the buffer as an offset into the model's text, or into its shown text, where a
// line break is one unit. Fails on a position that is none of the model's text.
qsizetype offsetOf(const QStringList &rows, TextPosition at, qsizetype breakUnits)
{
    check(at.line >= 0 && at.line < rows.size(), "a position beyond the last line");
    const QByteArray bytes = rows.at(at.line).toUtf8();
    check(at.column >= 0 && at.column <= bytes.size(), "a position beyond its line");
    const QByteArrayView head = QByteArrayView(bytes).first(at.column);
    check(head.isValidUtf8(), "a position inside a character");
    qsizetype offset = 0;
    for (qsizetype row = 0; row < at.line; ++row)
        offset += rows.at(row).size() + breakUnits;
    return offset + QString::fromUtf8(head).size();
}

TextPosition randomPosition(FuzzedDataProvider &input, const QStringList &rows)
{
    const qsizetype row = input.ConsumeIntegralInRange<qsizetype>(0, rows.size() - 1);
    const QString &text = rows.at(row);
    qsizetype units = input.ConsumeIntegralInRange<qsizetype>(0, text.size());
    if (units > 0 && text.at(units - 1).isHighSurrogate())
        --units;
    return {row, text.first(units).toUtf8().size()};
}

QString shownOf(const QString &text)
{
    QStringList rows = rowsOf(text);
    for (QString &row : rows) {
        // Control characters show as their pictures; a tab as white space up to its stop.
        for (QChar &c : row) {
            if (c.unicode() < 0x20 && c != u'\t')
                c = QChar(0x2400 + c.unicode());
        }
    }
    return rows.join(u'\n');
}

enum class EditKind { Typing, Deleting, Undoing };

struct Model
{
    QString text;
    // What an undo puts back, while there is one.
    bool canUndo = false;
    QString beforeStep;
    EditKind kind = EditKind::Undoing;
    qsizetype caretAfter = 0;
};

// The user's edit of the selection, on the buffer and on the model, which starts a step to undo
// or extends the last one by the rule the display keeps.
void edit(TextBuffer &buffer, Model &model, const QString &text)
{
    const QStringList rows = rowsOf(model.text);
    const qsizetype from = offsetOf(rows, buffer.selectionStart(), 2);
    const qsizetype to = offsetOf(rows, buffer.selectionEnd(), 2);
    buffer.replaceSelection(text);
    if (from == to && text.isEmpty())
        return;
    const EditKind kind = text.isEmpty() ? EditKind::Deleting : EditKind::Typing;
    const bool continues =
        model.canUndo && model.kind == kind &&
        (kind == EditKind::Typing ? from == to && from == model.caretAfter
                                  : from == model.caretAfter || to == model.caretAfter);
    if (!continues)
        model.beforeStep = model.text;
    model.canUndo = true;
    model.kind = kind;
    model.text.replace(from, to - from, text);
    model.caretAfter = offsetOf(rowsOf(model.text), buffer.caret(), 2);
}

void arrive(TextBuffer &buffer, Model &model, const QString &line)
{
    buffer.addLine(line.toUtf8());
    const QString lineBreak = QStringLiteral("\r\n");
    if (model.text.isEmpty() || model.text.endsWith(lineBreak))
        model.text += line + lineBreak;
    else
        model.text += lineBreak + (line.isEmpty() ? lineBreak : line);
    model.canUndo = false;
}

void clear(TextBuffer &buffer, Model &model)
{
    buffer.clear();
    model.text.clear();
    model.canUndo = false;
}

void checkAgainst(const TextBuffer &buffer, const Model &model)
{
    check(buffer.lines().text() == model.text, "the text differs from the model's");
    const QStringList rows = rowsOf(model.text);
    check(buffer.lines().lineCount() == lineCountOf(rows), "the line count differs");
    check(buffer.canUndo() == model.canUndo, "what there is to undo differs");
    const LineOffsets &offsets = buffer.offsets();
    check(offsets.length() == shownOf(model.text).size(), "the offsets' length differs");
    for (const TextPosition at : {buffer.caret(), buffer.anchor(), TextPosition{rows.size() / 2, 0},
                                  buffer.lines().end()}) {
        const qsizetype offset = offsetOf(rows, at, 1);
        check(offsets.offsetOf(at) == offset, "an offset differs");
        check(offsets.positionAt(offset) == at, "a position found by its offset differs");
    }
}

// What the view and the adapter saw at the last frame.
struct Frame
{
    QStringList rows{QString()};
    TextChanges::Ends ends;
    // The text as accessibility clients know it from what they were told.
    QString told;
};

void takeFrame(TextBuffer &buffer, ShownText &shown, const Model &model, Frame &frame)
{
    const TextChanges changes = buffer.takeChanges();
    const QStringList rows = rowsOf(model.text);
    check(changes.was == frame.ends, "the caret and anchor were elsewhere at the last frame");
    check(changes.now == TextChanges::Ends{buffer.caret(), buffer.anchor()},
          "the caret and anchor are elsewhere");

    // The edits, from the top down, turn the rows of the last frame into the rows now.
    QStringList replayed = frame.rows;
    qsizetype doneRows = 0;
    for (const TextChanges::Edit &edit : changes.edits) {
        const qsizetype replacedRows = qsizetype(edit.replaced.size());
        check(edit.firstRow >= doneRows && replacedRows > 0 && edit.rowsNow > 0 &&
                  edit.firstRow + replacedRows <= replayed.size() &&
                  edit.firstRow + edit.rowsNow <= rows.size(),
              "an edit out of order, empty or beyond the rows");
        for (qsizetype i = 0; i < replacedRows; ++i)
            check(replayed.at(edit.firstRow + i) == QString::fromUtf8(edit.replaced.at(size_t(i))),
                  "an edit replaced rows that were not there");
        replayed.remove(edit.firstRow, replacedRows);
        for (qsizetype i = 0; i < edit.rowsNow; ++i)
            replayed.insert(edit.firstRow + i, rows.at(edit.firstRow + i));
        doneRows = edit.firstRow + edit.rowsNow;
    }
    check(replayed == rows, "the edits do not lead to the rows now");
    if (!changes.caretPlaced) {
        const QString before = frame.rows.join(QStringLiteral("\r\n"));
        check(model.text.startsWith(before), "lines were recorded only added, yet rows changed");
        const TextPosition oldEnd{frame.rows.size() - 1, frame.rows.constLast().toUtf8().size()};
        if (changes.now != changes.was)
            check(changes.was.caret == oldEnd && changes.was.anchor == oldEnd &&
                      changes.now.caret == buffer.lines().end() &&
                      changes.now.anchor == buffer.lines().end(),
                  "the caret moved, yet it was not placed and did not ride along");
    }

    shown.refreshed(changes);
    check(frame.told == shownOf(model.text), "clients were told another text");
    check(shown.text({}, buffer.lines().end()) == frame.told, "clients read another text");
    frame.rows = rows;
    frame.ends = changes.now;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    TextBuffer buffer;
    Model model;
    Frame frame;
    ShownText shown(
        buffer, [] { return true; },
        [&](const ShownText::Change &change) {
            check(change.at >= 0 && change.at <= frame.told.size(),
                  "told of a change beyond the text");
            check(frame.told.mid(change.at, change.removed.size()) == change.removed,
                  "told of removing a text that is not there");
            frame.told.replace(change.at, change.removed.size(), change.inserted);
        });

    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 8)) {
        case 0:
            arrive(buffer, model, pieces(input));
            break;
        case 1: {
            // Autoclear, as the window does it before a line arrives.
            const qsizetype limit = input.ConsumeIntegralInRange(0, 6);
            if (buffer.lines().lineCount() > limit)
                clear(buffer, model);
            arrive(buffer, model, pieces(input));
            break;
        }
        case 2:
            edit(buffer, model, pieces(input));
            break;
        case 3: {
            const QStringList rows = rowsOf(model.text);
            const TextPosition anchor = randomPosition(input, rows);
            buffer.select(anchor, randomPosition(input, rows));
            break;
        }
        case 4:
            // Backspace and Delete, as the display's keys do them.
            buffer.select(buffer.lines().previous(buffer.caret()), buffer.caret());
            edit(buffer, model, {});
            break;
        case 5:
            buffer.select(buffer.lines().next(buffer.caret()), buffer.caret());
            edit(buffer, model, {});
            break;
        case 6:
            clear(buffer, model);
            break;
        case 7:
            buffer.undo();
            if (model.canUndo) {
                std::swap(model.text, model.beforeStep);
                model.kind = EditKind::Undoing;
            }
            break;
        default:
            takeFrame(buffer, shown, model, frame);
            break;
        }
        checkAgainst(buffer, model);
    }
    takeFrame(buffer, shown, model, frame);
    return 0;
}
