#pragma once

// What a screen reader meets under a widget, read through Qt's accessible interfaces, the
// ones the accessibility bus serves.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QStringList>
#include <QWidget>

namespace enginetest {

// One item as a reader meets it: its role, as Qt's enumeration names it, and its name.
inline QString ReaderItem(const QAccessibleInterface &item)
{
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(item.role())) +
           u" \"" + item.text(QAccessible::Name) + u'"';
}

// Every shown item under the widget, depth first, each indented by its depth: what a reader
// can reach. Hidden items (and what is under them) are left out, as readers pass them over.
inline QStringList ReaderView(QWidget *widget)
{
    QStringList view;
    const auto walk = [&view](const auto &self, QAccessibleInterface *item, int depth) -> void {
        if (!item || item->state().invisible)
            return;
        view << QString(depth * 2, u' ') + ReaderItem(*item);
        for (int i = 0; i < item->childCount(); ++i)
            self(self, item->child(i), depth + 1);
    };
    walk(walk, QAccessible::queryAccessibleInterface(widget), 0);
    return view;
}

} // namespace enginetest
