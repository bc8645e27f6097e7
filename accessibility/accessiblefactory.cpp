#include "accessiblefactory.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>
#include <utility>

namespace {

QHash<QString, MakeAccessible> &makers()
{
    static QHash<QString, MakeAccessible> byClassName;
    return byClassName;
}

// Qt asks its factories for each class of an object in turn, the object's own class first, so
// one factory serves every class given here and a subclass given its own interface keeps it.
QAccessibleInterface *factory(const QString &key, QObject *object)
{
    const auto make = makers().constFind(key);
    if (make == makers().cend() || !object->isWidgetType())
        return nullptr;
    return (*make)(static_cast<QWidget *>(object));
}

} // namespace

void exposeWith(const char *className, MakeAccessible make)
{
    if (makers().isEmpty())
        QAccessible::installFactory(factory);
    makers().insert(QLatin1String(className), std::move(make));
}

void exposeWithRole(const char *className, QAccessible::Role role)
{
    exposeWith(className, [role](QWidget *widget) { return new QAccessibleWidget(widget, role); });
}
