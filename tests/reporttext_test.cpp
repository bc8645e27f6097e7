/*
 * Checks two text helpers against tables of inputs and expected results: one ends an error message
 * with a full stop, the other makes a title from a program's path.
 */
#include "system/applicationtitle.h"
#include "system/errors.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ErrorReportText, AddsAFullStopUnlessTheMessageEndsInOneOrBefore)
{
    // The last character is compared by its code: "!", ")", ",", "-", space and line feed come
    // before "." and get nothing added, while letters do.
    const struct
    {
        QString message;
        QString text;
    } cases[] = {
        {u"Disk full"_s, u"Disk full."_s},
        {u"Done."_s, u"Done."_s},
        {u"Trailing "_s, u"Trailing "_s},
        {u"Stop!"_s, u"Stop!"_s},
        {u"(1)"_s, u"(1)"_s},
        {u"a,"_s, u"a,"_s},
        {u"a-"_s, u"a-"_s},
        {u"line\n"_s, u"line\n"_s},
        {u"a/"_s, u"a/."_s}, // "/" comes right after "."
        {u"Größe"_s, u"Größe."_s},
        {QString(), u"."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(errorReportText(c.message), c.text);
    }
}

TEST(ApplicationTitle, FileNameCutBeforeFirstDotRestInLowerCase)
{
    // Dots in folder names do not count, and the first letter keeps its case: my.tools/my.tool.exe
    // gives "my".
    const struct
    {
        QString path;
        QString title;
    } cases[] = {
        {u"/opt/quorvel/Quorvel"_s, u"Quorvel"_s},
        {u"/opt/quorvel/QUORVEL.EXE"_s, u"Quorvel"_s},
        {u"/opt/my.tools/my.tool.exe"_s, u"my"_s},
        {u"QuorVel"_s, u"Quorvel"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(applicationTitle(c.path), c.title);
    }
}

} // namespace
