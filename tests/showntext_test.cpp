/*
 * Checks how ShownText boils a change of text down to one replacement, and that a listener
 * applying each replacement it is told to its own copy ends up with the text expected of the
 * buffer. The second test edits a TextBuffer, hands the changes it gathered to ShownText with each
 * refresh, and compares the copy.
 */
#include "display/model/showntext.h"
#include "tests/support/positionprinter.h"
#include "tests/support/qtprinters.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ShownText, AnEditIsToldAsTheSmallestChangeOfWholeCharacters)
{
    struct Case
    {
        QString before;
        QString after;
        qsizetype at;
        QString removed;
        QString inserted;
    };
    // Positions count UTF-16 units. From "aaa" to "aa" the common start is taken first, so the
    // removed letter is the one at 2. U+1F600 and U+1F601 share their first surrogate, U+10000 and
    // U+10400 their second; the change must still hold both halves, so it starts at 1. Equal texts
    // give an empty change at their end.
    const Case cases[] = {
        {u"abc"_s, u"abXc"_s, 2, {}, u"X"_s},
        {u"abc"_s, u"ac"_s, 1, u"b"_s, {}},
        {u"aaa"_s, u"aa"_s, 2, u"a"_s, {}},
        {u"line\nx"_s, u"line\n"_s, 5, u"x"_s, {}},
        {u"a\u240d\u240ab"_s, u"a\nb"_s, 1, u"\u240d\u240a"_s, u"\n"_s},
        {u"x\U0001F600y"_s, u"x\U0001F601y"_s, 1, u"\U0001F600"_s, u"\U0001F601"_s},
        {u"x\U00010000y"_s, u"x\U00010400y"_s, 1, u"\U00010000"_s, u"\U00010400"_s},
        {u"same"_s, u"same"_s, 4, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        const ShownText::Change change = ShownText::changeBetween(c.before, c.after);
        EXPECT_EQ(change.at, c.at);
        EXPECT_EQ(change.removed, c.removed);
        EXPECT_EQ(change.inserted, c.inserted);
    }
}

TEST(ShownText, ListenersKnowTheShownTextFromWhatTheyAreTold)
{
    TextBuffer buffer;
    bool listening = true;
    int tells = 0;
    QString told;
    ShownText shown(
        buffer, [&] { return listening; },
        [&](const ShownText::Change &change) {
            ++tells;
            // Checked before the copy is altered, as a change's position and removed text refer to
            // the text left by the changes told before it.
            EXPECT_EQ(told.mid(change.at, change.removed.size()), change.removed);
            told.replace(change.at, change.removed.size(), change.inserted);
        });
    const auto refresh = [&] { shown.refreshed(buffer.takeChanges()); };

    buffer.addLine("one\ttab");
    buffer.addLine("two");
    EXPECT_EQ(told, QString()) << "added lines are told with the next refresh";
    refresh();
    EXPECT_EQ(told, u"one\ttab\ntwo\n"_s);

    buffer.addLine("three");
    buffer.select({1, 1}, {1, 1});
    buffer.replaceSelection(u"X\r\nY"_s);
    buffer.addLine("four");
    refresh();
    EXPECT_EQ(told, u"one\ttab\ntX\nYwo\nthree\nfour\n"_s) << "an edit between added lines";
    refresh();
    EXPECT_EQ(told, u"one\ttab\ntX\nYwo\nthree\nfour\n"_s) << "told once";

    // Takes "one", its break and the "t" of the next line, so "X" then begins the text.
    buffer.select({0, 0}, {1, 1});
    buffer.replaceSelection({});
    refresh();
    EXPECT_EQ(told, u"X\nYwo\nthree\nfour\n"_s);
    buffer.undo();
    refresh();
    EXPECT_EQ(told, u"one\ttab\ntX\nYwo\nthree\nfour\n"_s);
    buffer.addLine("five");
    buffer.clear();
    buffer.addLine("six");
    refresh();
    EXPECT_EQ(told, u"six\n"_s);

    listening = false;
    tells = 0;
    buffer.addLine("unheard");
    buffer.replaceSelection(u"x"_s);
    refresh();
    EXPECT_EQ(tells, 0);
}

} // namespace
