#pragma once

#include <QAccessibleWidget>
#include <QList>

class StatusBar;

// What accessibility clients see of a StatusBar: a status bar whose children are its panels,
// each a static text named by the panel's text. Like a status bar that shows one message, the
// bar itself is named by its urgent panel.
class StatusBarAccessible : public QAccessibleWidget
{
public:
    explicit StatusBarAccessible(StatusBar *bar);
    ~StatusBarAccessible() override;

    // Gives every StatusBar this interface.
    static void install();

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    StatusBar *bar() const;

    // The panels' interfaces, made when first asked for and kept by Qt's registry until the
    // bar goes: clients hold on to them by their ids.
    mutable QList<QAccessible::Id> panelIds;
};
