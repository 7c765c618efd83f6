// Asking the X server about another process's windows, for the GUI tests and the start-up
// benchmark, over one connection to the display in DISPLAY that is opened before the program
// under test starts. (The test X server may refuse a connection that arrives while another is
// being set up, so polling with a new connection per look could make the program itself fail
// to reach the display.) Link with xcb.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velomaris {

class TXWindowWatch {
public:
    TXWindowWatch() : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
        if (xcb_connection_has_error(connection_.get()) != 0) {
            throw std::runtime_error(std::string("cannot connect to the X display ") +
                                     (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(none)"));
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
    }

    // Whether a viewable window with this caption (WM_NAME) exists, at any depth.
    bool Viewable(const std::string& caption) { return Find(root_, caption, 0); }

private:
    template <typename Reply>
    using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

    bool Find(xcb_window_t window, const std::string& caption, int depth) {
        xcb_connection_t* c = connection_.get();
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
        if (!tree) {
            return false;  // the window went while it was looked at
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const std::vector<xcb_window_t> list(children,
                                             children + xcb_query_tree_children_length(tree.get()));
        for (xcb_window_t child : list) {
            if (Name(child) == caption && MapState(child) == XCB_MAP_STATE_VIEWABLE) {
                return true;
            }
            if (depth < 3 && Find(child, caption, depth + 1)) {
                return true;
            }
        }
        return false;
    }

    std::string Name(xcb_window_t window) {
        xcb_connection_t* c = connection_.get();
        ReplyPtr<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                c,
                xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                nullptr),
            &std::free);
        if (!reply) {
            return std::string();
        }
        const char* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(bytes, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    }

    int MapState(xcb_window_t window) {
        xcb_connection_t* c = connection_.get();
        ReplyPtr<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr),
            &std::free);
        return reply ? reply->map_state : -1;
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t root_ = 0;
};

}  // namespace velomaris
