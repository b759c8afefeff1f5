#pragma once

#include <QAccessible>
#include <QAccessibleInterface>

#include <functional>

class QWidget;

namespace toolkit {

// Qt's own accessible interface for a widget with some answers of ours put before it; what
// is not ours is Qt's. Registered for the widget in Qt's place, so readers and Qt alike meet
// it; Qt's own goes with it.
class TAccessibleOverride : public QAccessibleInterface
{
public:
    explicit TAccessibleOverride(QAccessibleInterface *own);
    ~TAccessibleOverride() override;
    Q_DISABLE_COPY_MOVE(TAccessibleOverride)

    bool isValid() const override { return m_own->isValid(); }
    QObject *object() const override { return m_own->object(); }
    QWindow *window() const override { return m_own->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        return m_own->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_own->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return m_own->childAt(x, y); }
    QAccessibleInterface *parent() const override { return m_own->parent(); }
    QAccessibleInterface *child(int index) const override { return m_own->child(index); }
    int childCount() const override { return m_own->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return m_own->indexOfChild(child);
    }
    QString text(QAccessible::Text t) const override { return m_own->text(t); }
    void setText(QAccessible::Text t, const QString &text) override { m_own->setText(t, text); }
    QRect rect() const override { return m_own->rect(); }
    QAccessible::Role role() const override { return m_own->role(); }
    QAccessible::State state() const override { return m_own->state(); }
    QColor foregroundColor() const override { return m_own->foregroundColor(); }
    QColor backgroundColor() const override { return m_own->backgroundColor(); }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return m_own->interface_cast(type);
    }

protected:
    QAccessibleInterface &Own() const { return *m_own; }

private:
    QAccessibleInterface *m_own;
    QAccessible::Id m_ownId;
};

// Puts the interface in place of Qt's own for its widget, which it was made over.
void UseAccessible(TAccessibleOverride *accessible);

// Qt names an editable combo box by its text on Linux, so a reader hears the address but
// not what the box is: this one is named by its accessible name; its text stays its value.
void NameByAccessibleName(QWidget *widget);

// Shown with the role that says what it is: a window (Qt makes a plain widget's window a
// filler), or for a frame that only lays out others, what it holds (a tool bar) or a filler,
// which readers pass over.
void ShowAs(QWidget *frame, QAccessible::Role role);

// Left out of its parent's children on the bus: a decoration (a separator, the shadow of a
// caption) that a reader would otherwise read out as if it were content.
void LeaveOut(QWidget *decoration);

} // namespace toolkit
