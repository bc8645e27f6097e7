// A plugin that the real program loads at its start (QT_QPA_GENERIC_PLUGINS) so that a test sees
// what it shows offscreen. It writes to standard output, one line each: every message box as it
// comes up (caption, icon, buttons, text) and whether a window of the program was visible then,
// and the first time the program's window is shown. It presses OK on each box, and closes the
// window once shown, so that the program ends as a user ends it.

#include <cstdio>
#include <QAbstractButton>
#include <QApplication>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QTimer>

class ReportProbe : public QObject
{
public:
    ReportProbe() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() != QEvent::Show || !widget || !widget->isWindow())
            return false;
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            QStringList buttons;
            for (QAbstractButton *button : box->buttons())
                buttons << QString::number(box->standardButton(button), 16);
            say(QStringLiteral("box|%1|%2|%3|%4|%5")
                    .arg(box->windowTitle())
                    .arg(box->icon())
                    .arg(buttons.join(u','))
                    .arg(programWindowShown ? u"after the window" : u"before the window")
                    .arg(box->text()));
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        } else if (!programWindowShown) {
            programWindowShown = true;
            say(QStringLiteral("window|") + widget->windowTitle());
            QTimer::singleShot(0, widget, [widget] { widget->close(); });
        }
        return false;
    }

private:
    static void say(const QString &line)
    {
        std::fputs(qUtf8Printable(line + u'\n'), stdout);
        std::fflush(stdout);
    }

    bool programWindowShown = false;
};

class ReportProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "reportprobe.json")
public:
    QObject *create(const QString &, const QString &) override { return new ReportProbe; }
};

#include "reportprobe.moc"
