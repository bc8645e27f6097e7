/*
 * Builds the accessibility tree of a StatusBar. The bar's interface makes a child for a panel when
 * it is first asked for and finds it again by the id kept in panelIds. A child holds just the bar
 * and its panel's index and reads text, geometry and visibility from the bar at each call, so a
 * changed text needs no update here. Clients speak in screen coordinates, which are mapped to and
 * from the bar's.
 */
#include "statusbar_accessible.h"

#include "accessibility/accessiblefactory.h"
#include "accessibility/accessibletext.h"
#include "statusbar.h"

#include <QPointer>
#include <QWindow>

namespace {

class StatusPanelAccessible : public QAccessibleInterface, public AccessibleReadOnlyText
{
public:
    // Both texts stay in reach: the panel's by kind and the text interface's by range.
    using AccessibleReadOnlyText::text;
    StatusPanelAccessible(StatusBar *bar, int panel) : bar(bar), panel(panel) {}

    // The bar pointer turns null when the bar is destroyed, so a client still holding the
    // interface can learn that it is dead.
    bool isValid() const override { return bar && panel < bar->panelCount(); }
    // A panel is no QObject of its own; it is tied to the tree through parent() and window(),
    // which go by way of the bar.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return bar->window()->windowHandle(); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(bar);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return bar->panelText(panel);
        case QAccessible::Description:
            return bar->panelToolTip(panel);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const QRect local = bar->panelRect(panel);
        return QRect(bar->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !bar->isVisible();
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the caller takes the untyped pointer for a QAccessibleTextInterface,
        // and with several base classes that part may lie at another address than the object
        // itself.
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this)
                                                  : nullptr;
    }

    QString content() const override { return bar->panelText(panel); }
    QRect characterRect(int offset) const override
    {
        const QString shown = content();
        if (offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics = bar->fontMetrics();
        // Uses the same rectangle and flags as the bar's painting, so the position matches the
        // drawn text. Example: if the centred text starts at 120 and its first two characters
        // advance 14 pixels, the character at offset 2 starts at 134.
        const QRect textRect = metrics.boundingRect(bar->panelTextRect(panel),
                                                    Qt::AlignCenter | Qt::TextSingleLine, shown);
        const QPoint topLeft(textRect.left() + metrics.horizontalAdvance(shown, offset),
                             textRect.top());
        return QRect(bar->mapToGlobal(topLeft),
                     QSize(metrics.horizontalAdvance(shown.at(offset)), textRect.height()));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        // Tries the characters one by one; a point beside the text gives -1.
        for (int offset = 0; offset < characterCount(); ++offset) {
            if (characterRect(offset).contains(point))
                return offset;
        }
        return -1;
    }

private:
    QPointer<StatusBar> bar;
    int panel;
};

} // namespace

StatusBarAccessible::StatusBarAccessible(StatusBar *bar)
    : QAccessibleWidget(bar, QAccessible::StatusBar)
{
}

StatusBarAccessible::~StatusBarAccessible()
{
    // The registry owns the panels' interfaces, so they are deleted here by id. An id of 0 marks a
    // panel that was never asked for.
    for (const QAccessible::Id id : std::as_const(panelIds)) {
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    }
}

void StatusBarAccessible::install()
{
    exposeWithInterface<StatusBar, StatusBarAccessible>();
}

StatusBar *StatusBarAccessible::bar() const
{
    return static_cast<StatusBar *>(widget());
}

QString StatusBarAccessible::text(QAccessible::Text t) const
{
    // A name set on the widget itself takes precedence over the urgent panel's text; without an
    // urgent panel the name is empty.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return bar()->panelText(bar()->urgentPanel());
    return QAccessibleWidget::text(t);
}

int StatusBarAccessible::childCount() const
{
    return bar()->panelCount();
}

QAccessibleInterface *StatusBarAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Asking for panel 2 first grows the list to three entries; the new ones for panels 0 and 1
    // are 0 until they are asked for in turn.
    if (panelIds.size() <= index)
        panelIds.resize(index + 1);
    if (!panelIds[index])
        panelIds[index] =
            QAccessible::registerAccessibleInterface(new StatusPanelAccessible(bar(), index));
    return QAccessible::accessibleInterface(panelIds[index]);
}

int StatusBarAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (int index = 0; index < panelIds.size(); ++index) {
        // Compares with the interfaces already made and makes none, as one not yet made cannot be
        // the one passed in. Entries of 0 are skipped, so that a null child does not match them.
        if (panelIds[index] && QAccessible::accessibleInterface(panelIds[index]) == child)
            return index;
    }
    return -1;
}

QAccessibleInterface *StatusBarAccessible::childAt(int x, int y) const
{
    const QPoint local = bar()->mapFromGlobal(QPoint(x, y));
    for (int index = 0; index < childCount(); ++index) {
        // Tests the full panel rectangles, not the text areas; a point outside them all gives
        // null.
        if (bar()->panelRect(index).contains(local))
            return child(index);
    }
    return nullptr;
}
