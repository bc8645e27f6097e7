#pragma once

#include "linestore.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>
#include <utility>

// Words break at white space only, as the default word break of a platform's edit control finds
// them: the tokens of a log line come whole, "192.168.10.77", "host.example.com:514",
// "sshd[42]:", "user@host".
bool breaksWords(QStringView character);

// The characters of one row of the text, as the user sees them: a base with its combining marks,
// a surrogate pair or any other cluster of code points is one character, and the caret never
// stops inside one. Columns are byte offsets into the row's UTF-8 bytes, and a column given that
// lies inside a character counts as that character's start.
class RowCharacters
{
public:
    explicit RowCharacters(QByteArrayView row);

    // The places between characters, from the row's start to its end, as UTF-8 byte offsets and
    // as UTF-16 offsets.
    struct Boundary
    {
        qsizetype column = 0;
        qsizetype unit = 0;
    };
    const QList<Boundary> &boundaries() const { return places; }

    qsizetype next(qsizetype column) const;
    qsizetype previous(qsizetype column) const;
    // The start of the next word after the column, past the white space after its own; the row's
    // end when no word follows.
    qsizetype nextWordStart(qsizetype column) const;
    // The start of the word the column is in or follows, past the white space before it; the
    // row's start when no word precedes.
    qsizetype previousWordStart(qsizetype column) const;
    // The word, or the run of white space, that holds the character at the column (at the row's
    // end, the one before it); an empty range in an empty row.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype column) const;
    // What a double click selects in a platform's edit control: the word that holds the
    // character at the column together with the white space after it, or a run of white space
    // alone.
    std::pair<qsizetype, qsizetype> wordAndSpaceAt(qsizetype column) const;

private:
    // The index of the character that holds the column; the count of characters at the end.
    qsizetype indexOf(qsizetype column) const;
    bool isBreak(qsizetype index) const { return breaks.at(index); }

    QList<Boundary> places;
    // For each character, whether it breaks words.
    QList<bool> breaks;
};

// The caret's motions through the whole text: by character, and by word, a line break standing
// between the end of one row and the start of the next.
TextPosition nextCharacter(const LineStore &lines, TextPosition at);
TextPosition previousCharacter(const LineStore &lines, TextPosition at);
TextPosition nextWordStart(const LineStore &lines, TextPosition at);
TextPosition previousWordStart(const LineStore &lines, TextPosition at);
