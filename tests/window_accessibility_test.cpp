/*
 * Reads the window through Qt's accessibility interfaces, as an assistive client would, while
 * clicks, keys and incoming messages change it. The tests compare roles, names, values, states and
 * text with what the controls should offer. A shared helper collects the status panel texts and
 * checks the bar's tree along the way, so reading the panels also verifies their structure. The
 * last test works by focus alone: its key presses depend on where the previous ones left it, so
 * their order matters.
 */
#include "display/view/memo.h"
#include "tests/support/accessibleclient.h"
#include "tests/support/windowfixture.h"
#include "window/checkbox.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The object must have an accessible interface, since the result is used unchecked.
QString nameOf(QObject *object)
{
    return accessible(object)->text(QAccessible::Name);
}

class AccessibleWindow : public WindowFixture
{
protected:
    // The status panels as accessibility clients read them, each checked to be a child of the
    // bar that knows its place, with the same text by name and by text interface.
    QStringList panelTexts() const
    {
        QAccessibleInterface *bar = accessible(window->StatusBar1);
        // The ASSERT macros need a function that returns void, so the checks here are EXPECT ones
        // and the walk goes on after a mismatch.
        EXPECT_EQ(bar->role(), QAccessible::StatusBar);
        QStringList texts;
        for (int index = 0; index < bar->childCount(); ++index) {
            QAccessibleInterface *panel = bar->child(index);
            EXPECT_EQ(panel->role(), QAccessible::StaticText);
            EXPECT_EQ(panel->parent(), bar);
            EXPECT_EQ(bar->indexOfChild(panel), index);
            QAccessibleTextInterface *text = panel->textInterface();
            EXPECT_EQ(text->text(0, text->characterCount()), panel->text(QAccessible::Name));
            texts << panel->text(QAccessible::Name);
        }
        // value(0) gives an empty string for a bar without children, so that case ends in a
        // comparison and not in an index out of range.
        EXPECT_EQ(bar->text(QAccessible::Name), texts.value(0)) << "the bar is named by its state";
        return texts;
    }
};

TEST_F(AccessibleWindow, ControlsHaveRolesNamesValuesAndStates)
{
    // Switched off so that the table covers both states of a check box: this one off, the other
    // two on.
    window->cb_save->setChecked(false);
    struct Control
    {
        QWidget *widget;
        QAccessible::Role role;
        QString name;
        QString value;
        bool checked;
    };
    const Control controls[] = {
        {window->mm_ascii, QAccessible::EditableText, u"Messages"_s, {}, false},
        {window->bt_listen, QAccessible::Button, u"Start"_s, {}, false},
        {window->ed_localport, QAccessible::EditableText, u"Local Port"_s, u"514"_s, false},
        {window->bt_clear, QAccessible::Button, u"Clear"_s, {}, false},
        {window->cb_autoclear, QAccessible::CheckBox, u"autoclear"_s, {}, true},
        {window->ed_autoclear, QAccessible::EditableText, u"lines"_s, u"500"_s, false},
        {window->cb_save, QAccessible::CheckBox, u"save"_s, {}, false},
        {window->cb_addlf, QAccessible::CheckBox, u"add LF"_s, {}, true},
    };
    for (const Control &control : controls) {
        QAccessibleInterface *iface = accessible(control.widget);
        // Ends the test on a null interface, because the lines below dereference it.
        ASSERT_NE(iface, nullptr);
        const QString name = control.name;
        EXPECT_EQ(iface->role(), control.role) << name.toStdString();
        EXPECT_EQ(iface->text(QAccessible::Name), name);
        EXPECT_EQ(iface->text(QAccessible::Value), control.value) << name.toStdString();
        // The state is a bit-field of an integer type; the conversion gives both sides of the
        // comparison the same type.
        EXPECT_EQ(bool(iface->state().checked), control.checked) << name.toStdString();
        EXPECT_TRUE(iface->state().focusable) << name.toStdString();
    }

    EXPECT_EQ(accessible(window.get())->role(), QAccessible::Window);
    EXPECT_EQ(nameOf(window.get()), u"Quorvel Syslog Receiver");
    for (QFrame *panel : {window->Panel1, window->Panel2, window->Panel3, window->Panel4})
        EXPECT_EQ(accessible(panel)->role(), QAccessible::Grouping) << "not a window frame";

    // Each entry pairs a related interface with the kind of relation, so first.first is the
    // interface of the label itself.
    const auto labels = accessible(window->ed_localport)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->object(), window->Label1);

    // Changes made after the first reading must show as well; an interface that kept the earlier
    // state or value would fail here.
    window->cb_autoclear->click();
    window->ed_autoclear->setText(u"20"_s);
    EXPECT_FALSE(accessible(window->cb_autoclear)->state().checked);
    EXPECT_EQ(accessible(window->ed_autoclear)->text(QAccessible::Value), u"20"_s);
}

TEST_F(AccessibleWindow, StatusPanelsAndTheNewestLineAfterStartMessageAndStop)
{
    // With the option on, an empty line would follow each message, and the line just before the
    // end would no longer be the message itself.
    window->cb_addlf->setChecked(false);
    EXPECT_EQ(panelTexts(), (QStringList{window->StatusBar1->panelText(0), {}, {}}));
    EXPECT_FALSE(panelTexts().value(0).isEmpty()) << "the credit text";

    // Counts left from before, which the start empties.
    window->StatusBar1->setPanelText(2, u"3 messages received (30bytes)"_s);
    // Port 0 lets the system choose a free port, so the panel is compared with the port in use and
    // not with the text typed here.
    window->ed_localport->setText(u"0"_s);
    window->bt_listen->click();
    const QString portText = QString::number(port());
    QStringList texts = panelTexts();
    EXPECT_EQ(texts.value(0), u"Port "_s + portText + u" Open"_s);
    EXPECT_TRUE(QRegularExpression(u"^save to: quorvellog_[-_\\d]+\\.txt$"_s)
                    .match(texts.value(1))
                    .hasMatch())
        << texts.value(1).toStdString();
    EXPECT_EQ(texts.value(2), QString());
    EXPECT_EQ(nameOf(window->bt_listen), u"Stop");

    receive("<13>first message\n");
    receive("<13>second message\n");
    // The count covers whole datagrams, with the <13> prefix and the line feed: 18 + 19 = 37
    // bytes.
    EXPECT_EQ(panelTexts().value(2), u"2 messages received (37bytes)");
    QAccessibleTextInterface *display = accessible(window->mm_ascii)->textInterface();
    // The position after the last character lies on the empty line below the newest message, so
    // the lookup with -1 asks for the line before it.
    const int end = display->characterCount();
    EXPECT_EQ(around(display, end, QAccessible::LineBoundary, -1).text, u"second message\n")
        << "the newest message";
    EXPECT_EQ(display->cursorPosition(), end) << "the caret rides below the newest line";
    // Moves the caret from that empty line up onto the newest message, which the lookup with 0
    // then finds at the caret.
    QTest::keyClick(window->mm_ascii, Qt::Key_Up);
    EXPECT_EQ(around(display, display->cursorPosition(), QAccessible::LineBoundary, 0).text,
              u"second message\n")
        << "the line under the caret";

    window->bt_listen->click();
    // Stopping empties the middle panel but leaves the counts readable; it is the next start that
    // empties them.
    EXPECT_EQ(panelTexts(), (QStringList{u"Port "_s + portText + u"closed"_s, QString(),
                                         u"2 messages received (37bytes)"_s}));
    EXPECT_EQ(nameOf(window->bt_listen), u"Start");
    EXPECT_TRUE(reports.isEmpty());
}

// The keyboard alone goes round the window in its tab order, each control showing its focus,
// and does what the mouse does: start and stop, type a port, toggle the options, clear.
TEST_F(AccessibleWindow, KeyboardAloneReachesAndWorksEveryControlWithVisibleFocus)
{
    window->show();
    window->activateWindow();
    // Without an active window no widget has the focus, and the key presses below would have no
    // target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QList<QWidget *> order = {window->mm_ascii, window->bt_listen,    window->ed_localport,
                                    window->bt_clear, window->cb_autoclear, window->ed_autoclear,
                                    window->cb_save,  window->cb_addlf};
    ASSERT_EQ(QApplication::focusWidget(), window->mm_ascii);
    QList<QImage> unfocused;
    // The display already has the focus here, so the first picture shows it focused and cannot
    // serve for the comparison yet.
    for (QWidget *control : order)
        unfocused << control->grab().toImage();
    // Looks up the focused widget at each press, so a key goes where a user's would, even after
    // the previous key moved the focus.
    const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };

    for (qsizetype step = 1; step <= order.size(); ++step) {
        key(Qt::Key_Tab);
        // The first Tab has just left the display, so its picture without the focus can be taken
        // now, in time for the last step.
        if (step == 1)
            unfocused[0] = order[0]->grab().toImage();
        // At step 8 the remainder is 0, so the last Tab must wrap round to the display.
        QWidget *control = order[step % order.size()];
        ASSERT_EQ(QApplication::focusWidget(), control) << "step " << step;
        EXPECT_TRUE(control->grab().toImage() != unfocused[step % order.size()])
            << nameOf(control).toStdString() << " shows no focus";
    }

    // From the display, the first Tab reaches bt_listen and the second the port field.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->ed_localport);
    // Selects the whole text, so the typed 0 replaces the port instead of being added to it.
    key(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u"0"_s);
    // Goes back one control to bt_listen, which Space then presses.
    key(Qt::Key_Backtab);
    key(Qt::Key_Space);
    EXPECT_EQ(window->bt_listen->text(), u"Stop");
    EXPECT_TRUE(window->PeerSocket.isOpen());
    EXPECT_EQ(QApplication::focusWidget(), window->mm_ascii)
        << "opening hands the display the focus";
    // The start moved the focus to the display, so a single Tab reaches bt_listen again.
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    EXPECT_EQ(window->bt_listen->text(), u"Start");

    // No message came in while listening, so this line makes sure there is something to clear.
    window->mm_ascii->addLine("to be cleared");
    // The focus is still on bt_listen after the stop; two Tabs pass the port field and reach
    // bt_clear.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    EXPECT_EQ(window->mm_ascii->lineCount(), 0);
    for (CheckBox *box : {window->cb_autoclear, window->cb_save, window->cb_addlf}) {
        // Limited to one round of the window, so a box that Tab cannot reach fails the check below
        // instead of looping forever.
        for (qsizetype tabs = 0; tabs < order.size() && QApplication::focusWidget() != box; ++tabs)
            key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), box) << box->text().toStdString();
        const bool before = box->isChecked();
        key(Qt::Key_Space);
        EXPECT_NE(box->isChecked(), before) << box->text().toStdString();
        EXPECT_EQ(bool(accessible(box)->state().checked), !before);
    }
    EXPECT_TRUE(reports.isEmpty());
}

} // namespace
