/*
 * Puts wrappers in front of the accessible interfaces that Qt made for widgets, changing a few
 * answers and forwarding the rest. A wrapper is built over the interface that a query returns for
 * the widget, then registered in its place, and it keeps the wrapped one alive until it goes
 * itself. ShowAs and LeaveOut share one wrapper per frame, whereas the mark of a decoration sits
 * on the decoration as a property, read whenever its parent's children are listed.
 */
#include "unAccessible.h"

#include <QVariant>
#include <QWidget>

#include <optional>

namespace toolkit {

namespace {

class TNamedAccessible final : public TAccessibleOverride
{
public:
    using TAccessibleOverride::TAccessibleOverride;

    // The name is read from the widget at each query, so it may be set or changed after wrapping;
    // while it is empty, the wrapped interface's name stands.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            if (const auto *widget = qobject_cast<const QWidget *>(object());
                widget && !widget->accessibleName().isEmpty())
                return widget->accessibleName();
        }
        return Own().text(t);
    }
};

// Marks a widget left out of its parent's children.
constexpr const char *DecorationProperty = "tamberlyDecoration";

// What a layout frame shows of itself: its role, and its children less the decorations.
class TLayoutAccessible final : public TAccessibleOverride
{
public:
    using TAccessibleOverride::TAccessibleOverride;

    void SetRole(QAccessible::Role role) { m_role = role; }

    // Without a call of SetRole, as when only LeaveOut made the wrapper, the wrapped role stands.
    QAccessible::Role role() const override { return m_role.value_or(Own().role()); }
    // Count, lookup and index use the same filtered list, so they agree: of a button, a separator
    // left out and a box, the count is 2 and child(1) is the box.
    int childCount() const override { return int(Children().size()); }
    QAccessibleInterface *child(int index) const override { return Children().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(Children().indexOf(child));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *found = Own().childAt(x, y);
        return found && !IsDecoration(found) ? found : nullptr;
    }

private:
    static bool IsDecoration(const QAccessibleInterface *child)
    {
        const QObject *object = child->object();
        return object && object->property(DecorationProperty).toBool();
    }

    // Built afresh on each call, so a mark set later takes effect without registering again.
    QList<QAccessibleInterface *> Children() const
    {
        QList<QAccessibleInterface *> children;
        for (int i = 0; i < Own().childCount(); ++i) {
            if (QAccessibleInterface *child = Own().child(i); child && !IsDecoration(child))
                children << child;
        }
        return children;
    }

    std::optional<QAccessible::Role> m_role;
};

// The frame's layout interface, put in place of Qt's on first use.
TLayoutAccessible &LayoutOf(QWidget *frame)
{
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(frame);
    // A frame already wrapped is reused, which keeps its role and avoids a second layer.
    if (auto *layout = dynamic_cast<TLayoutAccessible *>(current))
        return *layout;
    auto *layout = new TLayoutAccessible(current);
    UseAccessible(layout);
    return *layout;
}

} // namespace

TAccessibleOverride::TAccessibleOverride(QAccessibleInterface *own)
    : m_own(own), m_ownId(QAccessible::uniqueId(own))
{}

TAccessibleOverride::~TAccessibleOverride()
{
    // Removes the wrapped interface from Qt's registry and deletes it too, so m_own needs no
    // delete of its own.
    QAccessible::deleteAccessibleInterface(m_ownId);
}

void UseAccessible(TAccessibleOverride *accessible)
{
    // Registering maps the widget to this one; Qt's stays registered until this goes.
    QAccessible::registerAccessibleInterface(accessible);
}

void NameByAccessibleName(QWidget *widget)
{
    UseAccessible(new TNamedAccessible(QAccessible::queryAccessibleInterface(widget)));
}

void ShowAs(QWidget *frame, QAccessible::Role role)
{
    LayoutOf(frame).SetRole(role);
}

void LeaveOut(QWidget *decoration)
{
    decoration->setProperty(DecorationProperty, true);
    // Called for its side effect: the parent must exist by now, since its wrapper does the
    // filtering.
    LayoutOf(decoration->parentWidget());
}

} // namespace toolkit
