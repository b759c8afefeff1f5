// Tells when a top-level window's caption first holds a text, as the X server tells it: the
// start-up driver times a start by this. Polling for the window (a process a look) found it
// 50 ms late or more; on a fast machine the title is there sooner than that, and every start
// measured the polling instead of the program.
//
// bench_caption TEXT
//   prints "ready" once it watches the display, then "<seconds> <window id>" for the first
//   window whose _NET_WM_NAME holds TEXT and exits. The seconds are CLOCK_MONOTONIC's, the
//   clock Python's time.monotonic() reads, taken as the server's event arrives.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

namespace {

struct TFree
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using TReply = std::unique_ptr<T, TFree>;

xcb_atom_t Atom(xcb_connection_t *connection, std::string_view name)
{
    const TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class TWatch
{
public:
    TWatch(xcb_connection_t *connection, std::string_view text)
        : m_connection(connection), m_text(text), m_name(Atom(connection, "_NET_WM_NAME")),
          m_utf8(Atom(connection, "UTF8_STRING"))
    {}

    xcb_atom_t NameAtom() const { return m_name; }

    // Property changes from now on, then the caption as it already is: one set in between is
    // not missed.
    bool Follow(xcb_window_t window)
    {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        return Holds(window);
    }

    bool Holds(xcb_window_t window)
    {
        const TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_name, m_utf8, 0, 4096),
            nullptr));
        if (!reply || reply->format != 8)
            return false;
        const std::string_view caption(
            static_cast<const char *>(xcb_get_property_value(reply.get())),
            size_t(xcb_get_property_value_length(reply.get())));
        return caption.find(m_text) != std::string_view::npos;
    }

private:
    xcb_connection_t *m_connection;
    std::string_view m_text;
    xcb_atom_t m_name;
    xcb_atom_t m_utf8;
};

int Report(double seconds, xcb_window_t window)
{
    std::printf("%.6f 0x%x\n", seconds, window);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TEXT\n", argv[0]);
        return 2;
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    TWatch watch(connection, argv[1]);

    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    // Windows made before the watch began.
    const TReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (watch.Follow(children[i]))
                return Report(Now(), children[i]);
        }
    }
    std::puts("ready");
    std::fflush(stdout);

    while (const TReply<xcb_generic_event_t> event{xcb_wait_for_event(connection)}) {
        const double seconds = Now();
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto *created = reinterpret_cast<const xcb_create_notify_event_t *>(event.get());
            // Set before the watch began: known only now.
            if (created->parent == root && watch.Follow(created->window))
                return Report(Now(), created->window);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *changed =
                reinterpret_cast<const xcb_property_notify_event_t *>(event.get());
            if (changed->atom == watch.NameAtom() && watch.Holds(changed->window))
                return Report(seconds, changed->window);
            break;
        }
        default:
            break;
        }
    }
    std::fprintf(stderr, "%s: the display went away\n", argv[0]);
    return 1;
}
