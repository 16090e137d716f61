/*
 * Plays the window manager over one xcb connection, driven by the test's calls: no event is acted
 * on until serve runs. A map request puts a window into waitingToBeShown_, takeOver moves it to
 * framed_, and place marks it placed, so serve has to see the request before takeOver can succeed.
 * That state decides what becomes of a configure request: passed on unchanged, queued in the
 * window's entry, or applied to frame and window together. Positions are computed in root
 * coordinates and read afresh from the server, except the place asked for, which is kept from
 * before the framing.
 */
#include "stepped_window_manager.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

struct sPlace {
    int x = 0, y = 0;   // in the root window
    int width = 0, height = 0;
};

// Where a window stands on the screen, or nothing for a window gone.
std::optional<sPlace> placeOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    // The geometry's own x and y are relative to the parent, which is the frame once the window is
    // framed, so only the size is used from it. Waiting for the replies also means that requests
    // sent earlier on this connection have taken effect.
    xcb_get_geometry_reply_t* own = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    std::optional<sPlace> place;
    if (own && at) place = sPlace{at->dst_x, at->dst_y, own->width, own->height};
    std::free(own);
    std::free(at);
    return place;
}

}  // namespace

cSteppedWindowManager::~cSteppedWindowManager() {
    if (!connection_) return;
    // Windows destroyed or hidden in the meantime leave the two collections first.
    serve();
    while (!framed_.empty()) giveBack(framed_.begin()->first);
    for (const xcb_window_t window : waitingToBeShown_) xcb_map_window(connection_, window);
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    // Dropping the event mask on the root frees the redirection, so another manager can take the
    // part.
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &none);
    sync();
    xcb_disconnect(connection_);
}

bool cSteppedWindowManager::start() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that object still has to be released
    // with xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        why_ = "no connection to the test X server";
        return false;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // One client at a time may redirect the root's children: the manager.
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* refused =
        xcb_request_check(c, xcb_change_window_attributes_checked(c, root_, XCB_CW_EVENT_MASK, &events));
    if (refused) {
        std::free(refused);
        xcb_disconnect(c);
        why_ = "another window manager runs";
        return false;
    }
    // Stored only once the part is taken: the other methods and the destructor read a null
    // connection_ as not started.
    connection_ = c;
    return true;
}

bool cSteppedWindowManager::sync() {
    if (!connection_) return false;
    // The server handles a connection's requests in order, so the reply to this harmless question
    // proves that those before it are done. The focus itself is of no interest.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return !xcb_connection_has_error(connection_);
}

int cSteppedWindowManager::serve() {
    if (!connection_) return 0;
    int handled = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit only marks an event sent by another client; without the mask such an event
        // would match no case.
        switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST: {
            const auto* request = reinterpret_cast<xcb_map_request_event_t*>(event);
            // A framed window is left out because place maps it anyway. A repeated request changes
            // nothing in the set but is still counted.
            if (framed_.count(request->window) == 0) waitingToBeShown_.insert(request->window);
            ++handled;
            break;
        }
        case XCB_CONFIGURE_REQUEST: {
            const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
            const auto framed = framed_.find(request->window);
            if (framed == framed_.end()) {
                configureAsAsked(*request);
            } else if (!framed->second.placed) {
                framed->second.waiting.push_back(*request);
            } else {
                moveFramed(request->window, framed->second, *request);
            }
            ++handled;
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            // A framed window that is hidden leaves its frame, as from any manager.
            const auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            // Back under the root, the window can ask to be shown again and go through both steps
            // anew. The check also passes over the unmap that giveBack's own reparenting causes,
            // since the entry is erased by then.
            if (framed_.count(unmap->window) != 0) giveBack(unmap->window);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (framed_.count(destroyed->window) != 0) giveBack(destroyed->window);
            waitingToBeShown_.erase(destroyed->window);
            break;
        }
        default:
            break;   // errors of requests on windows gone meanwhile among them
        }
        std::free(event);
    }
    // Requests passed on above may still sit in xcb's buffer, and the program would wait for their
    // effect.
    xcb_flush(connection_);
    return handled;
}

void cSteppedWindowManager::configureAsAsked(const xcb_configure_request_event_t& request) {
    // The values in the order of their bits in the mask.
    std::uint32_t values[7];
    // The values are packed without gaps: a request for x, width and stacking fills values[0],
    // values[1] and values[2], whatever the other fields hold.
    int count = 0;
    const std::uint16_t mask = request.value_mask;
    if (mask & XCB_CONFIG_WINDOW_X) values[count++] = static_cast<std::uint32_t>(request.x);
    if (mask & XCB_CONFIG_WINDOW_Y) values[count++] = static_cast<std::uint32_t>(request.y);
    if (mask & XCB_CONFIG_WINDOW_WIDTH) values[count++] = request.width;
    if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[count++] = request.height;
    if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[count++] = request.border_width;
    if (mask & XCB_CONFIG_WINDOW_SIBLING) values[count++] = request.sibling;
    if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values[count++] = request.stack_mode;
    // The server does not redirect the manager's own requests back to it, so this takes effect
    // directly.
    xcb_configure_window(connection_, request.window, mask, values);
}

bool cSteppedWindowManager::takeOver(xcb_window_t window, eFramed how) {
    if (!connection_ || waitingToBeShown_.count(window) == 0) return false;
    // Read before the reparenting, as afterwards the place asked for could no longer be learned
    // from the server.
    const std::optional<sPlace> asked = placeOf(connection_, window, root_);
    if (!asked) return false;
    sFramed framed;
    framed.askedX = asked->x;
    framed.askedY = asked->y;
    framed.frame = xcb_generate_id(connection_);
    // Round the window at the screen's origin, or a pixel at the corner of
    // the place the frame will take.
    const bool atTheOrigin = how == eFramed::atTheOrigin;
    // The root's redirection covers its direct children only. Once framed, the window is a child
    // of the frame, so its requests reach serve through this mask.
    const std::uint32_t frameEvents = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // For a window of 400x300 that asked for 100,50, atTheOrigin gives a frame at -3,-22 of
    // 406x325, which puts the window at 0,0. The other way gives a frame of 1x1 at 97,28, and the
    // window already stands at 100,50.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, framed.frame, root_,
                      static_cast<std::int16_t>(atTheOrigin ? -frameLeft : asked->x - frameLeft),
                      static_cast<std::int16_t>(atTheOrigin ? -frameTop : asked->y - frameTop),
                      static_cast<std::uint16_t>(atTheOrigin ? asked->width + frameLeft + frameRight : 1),
                      static_cast<std::uint16_t>(atTheOrigin ? asked->height + frameTop + frameBottom : 1), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &frameEvents);
    // A window the test program still holds when it ends goes back to the root.
    xcb_change_save_set(connection_, XCB_SET_MODE_INSERT, window);
    // Into the frame at its corner, then where it belongs in it: the window
    // hears of that move and asks the server where it is now.
    xcb_reparent_window(connection_, window, framed.frame, 0, 0);
    const std::uint32_t inFrame[] = {static_cast<std::uint32_t>(frameLeft), static_cast<std::uint32_t>(frameTop)};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, inFrame);
    // From here until place, serve queues the window's configure requests.
    framed_[window] = framed;
    waitingToBeShown_.erase(window);
    return sync();
}

bool cSteppedWindowManager::place(xcb_window_t window) {
    const auto framed = framed_.find(window);
    // Works once per framing: a placed window is refused.
    if (!connection_ || framed == framed_.end() || framed->second.placed) return false;
    sFramed& f = framed->second;
    const std::optional<sPlace> before = placeOf(connection_, window, root_);
    if (!before) return false;
    // With 100,50 asked for and a size of 400x300, the frame goes to 97,28 with 406x325, and the
    // window, at 3,22 inside it, lands on 100,50.
    const std::uint32_t frame[] = {static_cast<std::uint32_t>(f.askedX - frameLeft),
                                   static_cast<std::uint32_t>(f.askedY - frameTop),
                                   static_cast<std::uint32_t>(before->width + frameLeft + frameRight),
                                   static_cast<std::uint32_t>(before->height + frameTop + frameBottom)};
    xcb_configure_window(connection_, f.frame,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         frame);
    // The window stays unseen while its frame is unmapped, so mapping the frame last brings both
    // up together.
    xcb_map_window(connection_, window);
    xcb_map_window(connection_, f.frame);
    f.placed = true;
    // A window moved with its frame hears of it from the manager (the server
    // tells it only of moves inside the frame); one that stayed hears nothing.
    if (before->x != f.askedX || before->y != f.askedY) tellWhereItIs(window);
    // Carried out in order of arrival, each starting from the place the one before left.
    // moveFramed does not touch framed_, so f stays valid.
    for (const xcb_configure_request_event_t& request : f.waiting) moveFramed(window, f, request);
    f.waiting.clear();
    return sync();
}

void cSteppedWindowManager::moveFramed(xcb_window_t window, sFramed& framed,
                                       const xcb_configure_request_event_t& request) {
    const std::optional<sPlace> now = placeOf(connection_, window, root_);
    if (!now) return;
    // Where the window asks to stand itself (the program's windows keep
    // their place when framed), its frame round it.
    const std::uint16_t mask = request.value_mask;
    // What the request leaves out keeps its current value: asking only for width 500 at 100,50
    // with 400x300 gives a frame at 97,28 of 506x325 and a window of 500x300.
    const int x = (mask & XCB_CONFIG_WINDOW_X) ? request.x : now->x;
    const int y = (mask & XCB_CONFIG_WINDOW_Y) ? request.y : now->y;
    const int width = (mask & XCB_CONFIG_WINDOW_WIDTH) ? request.width : now->width;
    const int height = (mask & XCB_CONFIG_WINDOW_HEIGHT) ? request.height : now->height;
    const std::uint32_t frame[] = {static_cast<std::uint32_t>(x - frameLeft), static_cast<std::uint32_t>(y - frameTop),
                                   static_cast<std::uint32_t>(width + frameLeft + frameRight),
                                   static_cast<std::uint32_t>(height + frameTop + frameBottom)};
    xcb_configure_window(connection_, framed.frame,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         frame);
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    if (mask & XCB_CONFIG_WINDOW_STACK_MODE) {
        const std::uint32_t stack = request.stack_mode;
        // Stacking goes to the frame, since it is the frame that stands among the root's children.
        xcb_configure_window(connection_, framed.frame, XCB_CONFIG_WINDOW_STACK_MODE, &stack);
    }
    tellWhereItIs(window);
}

// Reads the place back from the server, so it must follow the requests that move the window. The
// event carries root coordinates, where the server's own would give the place inside the frame.
void cSteppedWindowManager::tellWhereItIs(xcb_window_t window) {
    const std::optional<sPlace> now = placeOf(connection_, window, root_);
    if (!now) return;
    // Sent events are 32 bytes whatever their type.
    char raw[32] = {};
    auto* told = reinterpret_cast<xcb_configure_notify_event_t*>(raw);
    told->response_type = XCB_CONFIGURE_NOTIFY;
    told->event = window;
    told->window = window;
    told->above_sibling = XCB_WINDOW_NONE;
    told->x = static_cast<std::int16_t>(now->x);
    told->y = static_cast<std::int16_t>(now->y);
    told->width = static_cast<std::uint16_t>(now->width);
    told->height = static_cast<std::uint16_t>(now->height);
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, raw);
}

void cSteppedWindowManager::giveBack(xcb_window_t window) {
    const auto framed = framed_.find(window);
    if (framed == framed_.end()) return;
    // A window already destroyed has no place: the reparenting is skipped, but its frame and entry
    // still go.
    if (const std::optional<sPlace> now = placeOf(connection_, window, root_)) {
        xcb_reparent_window(connection_, window, root_, static_cast<std::int16_t>(now->x),
                            static_cast<std::int16_t>(now->y));
        xcb_change_save_set(connection_, XCB_SET_MODE_DELETE, window);
    }
    // Destroying a frame destroys its children too, so the window has to be out of it by now.
    xcb_destroy_window(connection_, framed->second.frame);
    framed_.erase(framed);
    xcb_flush(connection_);
}
