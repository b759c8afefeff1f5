/*
 * Turns key presses into browser commands and notes whether Tab was the last input in the page.
 * One event filter serves the view, its parent and the render widget. A press at the parent is
 * looked up in the key table and, if found, leaves as a queued CommandKeyPressed, while a press at
 * the render widget is only observed and still reaches the page. The render widget has to be
 * passed in through WatchRenderWidget; the parent is looked up again whenever the view changes it.
 */
#include "unBrowserKeys.h"

#include "unForms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <utility>

namespace {

using TCommand = TBrowserKeys::TCommand;

struct TKeyBinding
{
    QKeyCombination key;
    TCommand command;
};

// Matched by exact equality of key and modifiers, so each accepted modifier variant needs a row of
// its own: Ctrl+F5 does not fall back to the plain F5 row.
constexpr TKeyBinding KeyTable[] = {
    {Qt::Key_F5, TCommand::Reload},
    {Qt::CTRL | Qt::Key_R, TCommand::Reload},
    {Qt::CTRL | Qt::Key_F5, TCommand::ReloadBypassingCache},
    {Qt::SHIFT | Qt::Key_F5, TCommand::ReloadBypassingCache},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_R, TCommand::ReloadBypassingCache},
    {Qt::ALT | Qt::Key_Left, TCommand::Back},
    {Qt::Key_Back, TCommand::Back},
    {Qt::ALT | Qt::Key_Right, TCommand::Forward},
    {Qt::Key_Forward, TCommand::Forward},
    // Plus and minus sit on shifted keys on many layouts.
    {Qt::CTRL | Qt::Key_Plus, TCommand::ZoomIn},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Plus, TCommand::ZoomIn},
    {Qt::CTRL | Qt::Key_Equal, TCommand::ZoomIn},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Equal, TCommand::ZoomIn},
    {Qt::CTRL | Qt::Key_Minus, TCommand::ZoomOut},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Minus, TCommand::ZoomOut},
    {Qt::CTRL | Qt::Key_Underscore, TCommand::ZoomOut},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Underscore, TCommand::ZoomOut},
    {Qt::CTRL | Qt::Key_0, TCommand::ResetZoom},
    {Qt::CTRL | Qt::Key_F, TCommand::Find},
    {Qt::Key_F3, TCommand::FindNext},
    {Qt::SHIFT | Qt::Key_F3, TCommand::FindPrevious},
    {Qt::CTRL | Qt::Key_P, TCommand::Print},
    {Qt::CTRL | Qt::Key_U, TCommand::ViewSource},
    {Qt::Key_F12, TCommand::DevTools},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_I, TCommand::DevTools},
};

} // namespace

TBrowserKeys::TBrowserKeys(QWebEngineView &view) : QObject(&view), m_view(view)
{
    connect(&view, &QWebEngineView::loadStarted, this, [this] { m_loading = true; });
    connect(&view, &QWebEngineView::loadFinished, this, [this] { m_loading = false; });
    view.installEventFilter(this);
    WatchParent();
}

bool TBrowserKeys::TakeTabOutOfPage()
{
    // Reading clears the flag: one Tab press is reported once, and a second call gives false until
    // Tab is pressed in the page again.
    return std::exchange(m_tabbedInPage, false);
}

void TBrowserKeys::WatchParent()
{
    toolkit::WatchWith(*this, m_parent, m_view.parentWidget());
}

void TBrowserKeys::WatchRenderWidget(QWidget *render)
{
    toolkit::WatchWith(*this, m_render, render);
}

bool TBrowserKeys::FocusInside() const
{
    const QWidget *focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, hence the separate comparison with the view.
    return focus && (focus == &m_view || m_view.isAncestorOf(focus));
}

bool TBrowserKeys::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto &key = static_cast<const QKeyEvent &>(*event);
        // What the page did not consume, handed on by the engine; or what a control of ours
        // inside the view (the find bar) did not use.
        if (watched == m_parent && FocusInside())
            return HandleKey(key);
        if (watched != m_render)
            return false;
        // Each press in the page rewrites the flag, so Tab followed by a letter leaves it false.
        m_tabbedInPage = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
        // The engine never hands Esc back, so a load is stopped on its way to the page; the
        // page still gets the key.
        if (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier && m_loading)
            m_view.page()->triggerAction(QWebEnginePage::Stop);
        return false;
    }
    case QEvent::MouseButtonPress:
        if (watched == m_render)
            m_tabbedInPage = false;
        return false;
    case QEvent::ParentChange:
        if (watched == &m_view)
            WatchParent();
        return false;
    default:
        return false;
    }
}

bool TBrowserKeys::HandleKey(const QKeyEvent &event)
{
    // Other modifier bits would spoil the exact match: Ctrl with the keypad's plus also carries
    // KeypadModifier, and only without it equals the Ctrl+Plus row.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeyCombination pressed(modifiers, Qt::Key(event.key()));
    for (const TKeyBinding &binding : KeyTable) {
        if (binding.key == pressed) {
            // With this as the context object, the queued call is dropped if the object is
            // destroyed before delivery.
            QMetaObject::invokeMethod(
                this, [this, command = binding.command] { emit CommandKeyPressed(command); },
                Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}
