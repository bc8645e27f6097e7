/*
 * Sends key presses to the shown window and checks their effect on its buttons and edit fields.
 * Buttons are judged by what a click changes: the display's line count or the listen caption.
 */
#include "display/view/memo.h"
#include "tests/support/windowfixture.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

using WindowKeys = WindowFixture;

TEST_F(WindowKeys, EnterOnAFocusedButtonClicksIt)
{
    showWindow();
    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool clicks;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Return, {}, true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Space", Qt::Key_Space, {}, true},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, false},
    };
    window->bt_clear->setFocus();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a line of its own: an empty display then proves that this round's key
        // clicked.
        window->mm_ascii->addLine("shown");
        QTest::keyClick(window->bt_clear, c.key, c.modifiers);
        EXPECT_EQ(window->mm_ascii->lineCount() == 0, c.clicks);
    }

    // Port 0 lets the system pick a free port, so the start can't collide with one in use.
    window->ed_localport->setText(u"0"_s);
    window->bt_listen->setFocus();
    QTest::keyClick(window->bt_listen, Qt::Key_Return);
    EXPECT_EQ(caption(), u"Stop");
    QTest::keyClick(window->bt_listen, Qt::Key_Return);
    EXPECT_EQ(caption(), u"Start");
}

TEST_F(WindowKeys, AltWithALetterTypesNothingIntoAFieldButAltGrTypes)
{
    showWindow();
    for (QLineEdit *field : {window->ed_localport, window->ed_autoclear}) {
        field->setFocus();
        // Drops any selection, so that typed text is appended and replaces nothing.
        field->end(false);
        const QString before = field->text();
        QTest::keyClick(field, Qt::Key_S, Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_At, u"@"_s,
                            Qt::ControlModifier | Qt::AltModifier);
        // One comparison covers both keys: from "500", a typed Alt+S would give "500s@" and an
        // ignored AltGr "500".
        EXPECT_EQ(field->text(), before + u"@"_s);
    }
}

} // namespace
