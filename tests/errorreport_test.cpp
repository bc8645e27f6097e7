/*
 * Shows a real error box and inspects it from inside its own modal loop. A timer queued beforehand
 * fires once the box is running, copies its properties into locals and closes it, which lets the
 * blocking call return so that the copies can be compared.
 */
#include "system/applicationtitle.h"
#include "window/errorreport.h"

#include <gtest/gtest.h>
#include <ostream>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ShowErrorReport, ModalCriticalBoxWithOkCaptionedWithTheTitle)
{
    QString title, text;
    // NoIcon and AutoText differ from the expected values, so a callback that never ran cannot
    // pass for a correct box.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no modal message box";
            // Close whatever was shown so that the test ends instead of waiting.
            for (QWidget *widget : QApplication::topLevelWidgets())
                widget->close();
            return;
        }
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        format = box->textFormat();
        for (QAbstractButton *button : box->buttons())
            buttons.append(box->standardButton(button));
        box->done(QMessageBox::Ok);
    });

    // The markup must appear literally, which the plain text format ensures, and the box adds the
    // full stop itself.
    showErrorReport(u"'<b>x</b>' is not a valid integer value"_s);

    EXPECT_EQ(title, applicationTitle(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(text, u"'<b>x</b>' is not a valid integer value."_s);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QList{QMessageBox::Ok});
    EXPECT_EQ(format, Qt::PlainText);
}

} // namespace
