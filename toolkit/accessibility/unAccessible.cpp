#include "unAccessible.h"

#include <QWidget>

namespace toolkit {

namespace {

class TNamedAccessible final : public TAccessibleOverride
{
public:
    using TAccessibleOverride::TAccessibleOverride;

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

} // namespace

TAccessibleOverride::TAccessibleOverride(QAccessibleInterface *own)
    : m_own(own), m_ownId(QAccessible::uniqueId(own))
{}

TAccessibleOverride::~TAccessibleOverride()
{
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

} // namespace toolkit
