#include "accessibility/accessiblecontrols.h"
#include "window/beforeinput.h"

#include <functional>
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every kind of input runs the watch once, before the control changes, however many receivers it
// passes on its way (a plain widget leaves a click to its parents, a key press comes after its
// shortcut check); what changes nothing (a move, an input method's pre-edit) runs nothing.
TEST(BeforeInput, RunsOnceForEachInputBeforeItsControlChanges)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *plain = new QWidget;
    plain->setMinimumSize(40, 20);
    auto *field = new QLineEdit;
    auto *box = new QCheckBox(u"add LF"_s);
    for (QWidget *child : {plain, static_cast<QWidget *>(field), static_cast<QWidget *>(box)})
        layout->addWidget(child);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QStringList seen; // the field's text and the box's state at each run
    BeforeInput watch([&] { seen << field->text() + (box->isChecked() ? u"+"_s : u"-"_s); });
    const auto commit = [&](const QString &preedit, const QString &text) {
        QInputMethodEvent input(preedit, {});
        input.setCommitString(text);
        QCoreApplication::sendEvent(field, &input);
    };
    QMimeData dropped;
    dropped.setText(u"d"_s);
    const struct
    {
        const char *name;
        std::function<void()> input;
        QStringList seen;
    } cases[] = {
        {"a click that passes to the parents",
         [&] { QTest::mouseClick(plain, Qt::LeftButton); },
         {u"-"_s, u"-"_s}},
        {"a mouse move",
         [&] {
             QTest::mouseMove(plain, {5, 5});
         },
         {}},
        {"a key typed", [&] { QTest::keyClick(field, Qt::Key_A); }, {u"-"_s, u"a-"_s}},
        {"a pre-edit", [&] { commit(u"e"_s, {}); }, {}},
        {"a commit", [&] { commit({}, u"é"_s); }, {u"a-"_s}},
        {"a drop",
         [&] {
             const QPoint at(field->width() - 3, field->height() / 2);
             QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
             QCoreApplication::sendEvent(field, &enter);
             QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
             QCoreApplication::sendEvent(field, &drop);
         },
         {u"aé-"_s}},
        {"a screen reader's edit",
         [&] { AccessibleLineEdit(field).insertText(0, u"s"_s); },
         {u"aéd-"_s}},
        {"a screen reader's toggle",
         [&] { AccessibleButton(box).doAction(QAccessibleActionInterface::toggleAction()); },
         {u"saéd-"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The event loop's turn between two inputs, as between any two of a user's.
        QCoreApplication::processEvents();
        seen.clear();
        c.input();
        EXPECT_EQ(seen, c.seen);
    }
    EXPECT_EQ(field->text(), u"saéd");
    EXPECT_TRUE(box->isChecked());
}

} // namespace
