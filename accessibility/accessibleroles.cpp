/*
 * Keeps a table from class name to accessible role and answers Qt's requests for an interface from
 * it.
 */
#include "accessibleroles.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

namespace {

QHash<QString, QAccessible::Role> &roles()
{
    static QHash<QString, QAccessible::Role> byClassName;
    return byClassName;
}

QAccessibleInterface *roleFactory(const QString &key, QObject *object)
{
    const auto role = roles().constFind(key);
    // Null leaves the object to Qt's other factories.
    if (role == roles().cend() || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), *role);
}

} // namespace

void exposeWithRole(const char *className, QAccessible::Role role)
{
    // Tested before the insertion, so the factory is installed only with the first class.
    if (roles().isEmpty())
        QAccessible::installFactory(roleFactory);
    roles().insert(QLatin1String(className), role);
}
