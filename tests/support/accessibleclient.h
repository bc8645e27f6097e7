#pragma once

// What an accessibility client reads of a widget through Qt's accessible interfaces.

#include <ostream>
#include <QAccessible>
#include <QString>

inline QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// A line of an accessible text and where it starts and ends.
struct Found
{
    QString text;
    int start;
    int end;

    friend bool operator==(const Found &, const Found &) = default;
    friend void PrintTo(const Found &found, std::ostream *out)
    {
        *out << '"' << found.text.toStdString() << "\" [" << found.start << ", " << found.end
             << ')';
    }
};

inline Found around(QAccessibleTextInterface *text, int offset,
                    QAccessible::TextBoundaryType boundary, int side)
{
    Found found{{}, 0, 0};
    if (side < 0)
        found.text = text->textBeforeOffset(offset, boundary, &found.start, &found.end);
    else if (side == 0)
        found.text = text->textAtOffset(offset, boundary, &found.start, &found.end);
    else
        found.text = text->textAfterOffset(offset, boundary, &found.start, &found.end);
    return found;
}
