/*
 * Gives forms shared handling of captions, window decorations, fonts, event filters and keyboard
 * focus. No state is kept here: the watched widget, for one, is held in the caller's pointer. The
 * decoration request acts only on X11 and does nothing in builds without xcb.
 */
#include "unForms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

#ifdef TAMBERLY_HAS_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace toolkit {

QString LiteralCaption(const QString &text)
{
    // Qt shows a doubled placeholder as a literal one: "a[*]b" becomes "a[*][*]b" and is displayed
    // as "a[*]b".
    return QString(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

void ShowTitleAndBorderOnly(QWidget &window)
{
#ifdef TAMBERLY_HAS_XCB
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != u"xcb" || !x11 || !x11->connection())
        return;
    // Flags, functions, decorations, input mode, status, as the hint is laid out.
    constexpr quint32 FunctionsAndDecorations = 1 | 2;
    constexpr quint32 MoveAndResize = 4 | 2;
    constexpr quint32 BorderAndTitle = 2 | 8;
    const quint32 hints[5] = {FunctionsAndDecorations, MoveAndResize, BorderAndTitle, 0, 0};
    xcb_connection_t *connection = x11->connection();
    static constexpr char Name[] = "_MOTIF_WM_HINTS";
    // The length leaves out the terminating null; the 0 has the atom created if the server does
    // not know it.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, sizeof(Name) - 1, Name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return;
    // The native window exists from here on; Qt wrote its own hint when it made it.
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, reply->atom, reply->atom, 32, 5,
                        hints);
    xcb_flush(connection);
    std::free(reply);
#else
    Q_UNUSED(window);
#endif
}

QFont FormFont(const QString &family, int pixelHeight, QFont::Weight weight)
{
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setWeight(weight);
    return font;
}

void WatchWith(QObject &filter, QPointer<QWidget> &watched, QWidget *widget)
{
    if (widget == watched)
        return;
    // The pointer clears itself when its widget is destroyed, so the filter is only ever removed
    // from a living one.
    if (watched)
        watched->removeEventFilter(&filter);
    watched = widget;
    if (widget)
        widget->installEventFilter(&filter);
}

quint16 VirtualKey(const QKeyEvent &event)
{
    const int key = event.key();
    // Counts from F1 at 112, so F5 gives 112 + 4 = 116, which is VK_F5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return quint16(112 + (key - Qt::Key_F1));
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return VK_RETURN;
    return 0;
}

bool FocusNextStop(const QList<QWidget *> &stops, bool next)
{
    const QWidget *focus = QApplication::focusWidget();
    // A stop also counts as focused when a widget inside it has the focus.
    const auto at = std::find_if(stops.cbegin(), stops.cend(), [focus](const QWidget *stop) {
        return stop == focus || stop->isAncestorOf(focus);
    });
    if (!focus || at == stops.cend())
        return false;
    const qsizetype count = stops.size();
    qsizetype index = at - stops.cbegin();
    for (qsizetype step = 1; step < count; ++step) {
        // Adding count - 1 steps back without going negative: with 4 stops, from 0, (0 + 3) % 4 =
        // 3.
        index = (index + (next ? 1 : count - 1)) % count;
        QWidget *stop = stops.at(index);
        if (stop->isEnabled() && stop->isVisible()) {
            stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // No other stop can take the focus: it stays put, yet it was in the ring.
    return true;
}

} // namespace toolkit
