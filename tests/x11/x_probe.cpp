/*
 * Drives a program's windows from outside over an X connection of its own, and reads back where
 * the server has the focus and the windows. The constructor opens the connection and notes the
 * root window; public methods test the connection pointer first, so after a failed connect they
 * return false or an empty value. managed() decides between asking the window manager, by a client
 * message to the root window, and acting on the window directly. Actions end in a flush, as xcb
 * otherwise holds requests in its buffer. sendMark and syncWithWindowManager rely on one
 * connection's requests being handled in order.
 */
#include "x_probe.h"

#include <poll.h>
#include <sys/uio.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// A client message of type to window, in the 32 bytes every sent event
// has whatever its type; the caller fills in its data.
struct sClientMessage {
    // Zeroed, so the data words a caller leaves alone go out as 0.
    char raw[32] = {};
    sClientMessage(xcb_window_t window, xcb_atom_t type) {
        auto* m = message();
        m->response_type = XCB_CLIENT_MESSAGE;
        // Declares the data as 32-bit words, which lets the server swap their bytes for a client
        // of the other byte order; callers therefore fill data32, not data8 or data16.
        m->format = 32;
        m->window = window;
        m->type = type;
    }
    xcb_client_message_event_t* message() { return reinterpret_cast<xcb_client_message_event_t*>(raw); }
};

// The test extension's FakeInput request, as its protocol lays it out.
struct sFakeInput {
    std::uint8_t major = 0;   // both opcodes and the length are filled in by xcb
    std::uint8_t minor = 0;
    std::uint16_t length = 0;
    std::uint8_t type = 0;
    std::uint8_t detail = 0;
    std::uint8_t pad0[2] = {};
    // FakeInput reads this field as a delay, and XCB_CURRENT_TIME is 0, so the event happens at
    // once.
    std::uint32_t time = XCB_CURRENT_TIME;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::uint8_t pad1[8] = {};
    std::int16_t rootX = 0;
    std::int16_t rootY = 0;
    std::uint8_t pad2[7] = {};
    std::uint8_t deviceId = 0;
};
// The struct is sent as it lies in memory, so there may be no compiler padding: 8 bytes before
// time, 16 before pad1, 28 before pad2, then 7 + 1 make 36. The length xcb fills in counts 4-byte
// units, here 9.
static_assert(sizeof(sFakeInput) == 36);

// Not const: xcb replaces the 0 with an index of its own at first use and finds the extension's
// data by it afterwards.
xcb_extension_t testExtension = {"XTEST", 0};
constexpr std::uint8_t fakeInputRequest = 2;
constexpr std::uint8_t buttonPress = 4, buttonRelease = 5, motionNotify = 6;
// The wheel's buttons: away from the user, towards the user.
constexpr std::uint8_t wheelAway = 4, wheelTowards = 5;

}  // namespace

// Connects to the server DISPLAY names, so a probe meant for the test server has to be made after
// cXServerSession::start has set that variable.
cXProbe::cXProbe() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that one too must go to
    // xcb_disconnect. connection_ then stays null, which is how the other methods know.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

cXProbe::~cXProbe() {
    if (connection_) xcb_disconnect(connection_);
}

// Waits for the server's reply, so each call costs a round trip. The 0 (only_if_exists) has a
// missing atom created, so XCB_ATOM_NONE means that the request failed. The connection is not
// tested here; callers do that first.
xcb_atom_t cXProbe::atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
}

xcb_window_t cXProbe::focusWindow() {
    if (!connection_) return XCB_WINDOW_NONE;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    // A failed request reads as no focus, which typeKey refuses.
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return focus;
}

// Finds the first keycode that has keysym in any column of the server's keyboard map. 0 stands for
// not found or no map, and cannot be mistaken for a key, since X keycodes start at 8.
xcb_keycode_t cXProbe::keycodeOf(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // Both ends count: keycodes 8 to 255 make 248, which still fits the request's 8-bit count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int perCode = map->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int code = 0; code < count && found == 0; ++code) {
        for (int i = 0; i < perCode; ++i) {
            // The table holds one row of perCode keysyms for each keycode. With 7 in a row and
            // min_keycode 8, entry 9 is code 1, column 2, which gives keycode 9.
            if (syms[code * perCode + i] == keysym) {
                found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
                break;
            }
        }
    }
    std::free(map);
    return found;
}

// Sends both events straight to the focus window, so they carry the sent-event flag and leave the
// server's own key state alone, unlike the wheel's events from fakeInput. True means they were
// sent, not that the program acted on them.
bool cXProbe::typeKey(std::uint32_t keysym) {
    if (!connection_) return false;
    const xcb_window_t focus = focusWindow();
    if (focus == XCB_WINDOW_NONE || focus == root_ || focus == XCB_INPUT_FOCUS_POINTER_ROOT) return false;
    const xcb_keycode_t code = keycodeOf(keysym);
    if (code == 0) return false;
    for (const std::uint8_t type : {std::uint8_t(XCB_KEY_PRESS), std::uint8_t(XCB_KEY_RELEASE)}) {
        // Sent events are 32 bytes whatever their type.
        char raw[32] = {};
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(raw);
        key->response_type = type;
        key->detail = code;
        key->time = XCB_CURRENT_TIME;
        key->root = root_;
        key->event = focus;
        key->child = XCB_WINDOW_NONE;
        key->same_screen = 1;
        // Only clients that selected this event on the window receive it; with propagate at 0 it
        // does not pass on to the window's ancestors.
        const std::uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
        xcb_send_event(connection_, 0, focus, mask, raw);
    }
    xcb_flush(connection_);
    return true;
}

// Sends one event and waits for the server's verdict, so the next one is made only after this one
// was accepted. x and y matter for motion alone; the button calls leave them at 0.
bool cXProbe::fakeInput(std::uint8_t type, std::uint8_t detail, int x, int y) {
    sFakeInput request;
    request.type = type;
    request.detail = detail;
    request.root = root_;
    request.rootX = static_cast<std::int16_t>(x);
    request.rootY = static_cast<std::int16_t>(y);
    static const xcb_protocol_request_t shape = {1, &testExtension, fakeInputRequest, 1};
    // xcb_send_request uses the two vectors before the request.
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    // Checked, so that an error comes back from xcb_request_check below and not through the event
    // queue.
    const xcb_void_cookie_t cookie{xcb_send_request(connection_, XCB_REQUEST_CHECKED, parts + 2, &shape)};
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    std::free(error);
    return error == nullptr;
}

bool cXProbe::turnWheelAt(int x, int y, int notches) {
    if (!connection_) return false;
    const xcb_query_extension_reply_t* test = xcb_get_extension_data(connection_, &testExtension);
    // Must come before the first fakeInput: xcb shuts the whole connection down when a request is
    // sent for an extension the server lacks.
    if (!test || !test->present) return false;
    // Detail 0 makes the motion absolute. It precedes the buttons because the server gives those
    // to the window under the pointer.
    if (!fakeInput(motionNotify, 0, x, y)) return false;
    // A notch is one press and release: -3 sends button 5 three times, while 0 only moves the
    // pointer.
    const std::uint8_t button = notches > 0 ? wheelAway : wheelTowards;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        if (!fakeInput(buttonPress, button) || !fakeInput(buttonRelease, button)) return false;
    }
    xcb_flush(connection_);
    return true;
}

// Asks anew at each call, so a manager that started or ended in between is noticed. The property
// holds one window id, hence 4 bytes; when it is not set the length is 0.
bool cXProbe::managed() {
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    xcb_get_property_reply_t* wm =
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool found = wm && xcb_get_property_value_length(wm) == 4;
    std::free(wm);
    return found;
}

bool cXProbe::closeAsTheUser(xcb_window_t window) {
    if (!connection_) return false;
    if (managed()) {
        // What a pager or a task bar asks on the user's behalf (source 2).
        sClientMessage close(window, atom("_NET_CLOSE_WINDOW"));
        close.message()->data.data32[0] = XCB_CURRENT_TIME;
        close.message()->data.data32[1] = 2;
        // Goes to the root window, with the program's window only named inside: the manager gets
        // it through the substructure events it selects there.
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       close.raw);
    } else {
        sClientMessage close(window, atom("WM_PROTOCOLS"));
        close.message()->data.data32[0] = atom("WM_DELETE_WINDOW");
        close.message()->data.data32[1] = XCB_CURRENT_TIME;
        // With an empty mask the server delivers to the client that created the window, whatever
        // events that client selected.
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, close.raw);
    }
    xcb_flush(connection_);
    return true;
}

bool cXProbe::syncWithWindowManager(int patienceMs) {
    if (!connection_) return false;
    if (!managed()) {
        // Here the server alone handles the requests, in order, so the reply to any later one
        // shows that those before it are done.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return true;
    }
    // A window of no use but this question: the manager sets its frame
    // extents when it comes to the request, after all that came before.
    const xcb_window_t probe = xcb_generate_id(connection_);
    // Without this mask the server would not report the property the manager sets on the probe
    // window.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    char raw[32] = {};
    auto* ask = reinterpret_cast<xcb_client_message_event_t*>(raw);
    ask->response_type = XCB_CLIENT_MESSAGE;
    ask->format = 32;
    ask->window = probe;
    ask->type = atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, raw);
    xcb_flush(connection_);
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    bool answered = false;
    pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
    // Bounded only so that a window manager that never answers ends the test.
    for (int waits = 0; !answered && waits < patienceMs / 50;) {
        // Comes before poll: the answer may have been read into xcb's queue while atom() waited
        // for its reply, and the descriptor would then show nothing to read.
        xcb_generic_event_t* e = xcb_poll_for_event(connection_);
        if (!e) {
            // Only quiet waits of 50 ms count against the bound, so the default 10000 allows 200
            // of them.
            if (poll(&p, 1, 50) == 0) ++waits;
            continue;
        }
        if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            auto* change = reinterpret_cast<xcb_property_notify_event_t*>(e);
            answered = change->window == probe && change->atom == extents;
        }
        std::free(e);
    }
    xcb_destroy_window(connection_, probe);
    xcb_flush(connection_);
    return answered;
}

// inside is already filled in when a later query fails, so after false neither rectangle may be
// used.
bool cXProbe::placeOf(xcb_window_t window, xcb_rectangle_t& inside, xcb_rectangle_t& frame) {
    if (!connection_) return false;
    xcb_get_geometry_reply_t* own = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    // Translates the window's corner to the root's coordinates, because the geometry's own x and y
    // are relative to the parent, which may be a manager's frame.
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    const bool known = own && at;
    if (known) inside = {at->dst_x, at->dst_y, own->width, own->height};
    std::free(own);
    std::free(at);
    if (!known) return false;
    // The manager's frame is the window's ancestor that is a child of the root.
    xcb_window_t outermost = window;
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, outermost), nullptr);
        if (!tree) return false;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        // A window directly under the root stops at the first turn and is its own frame.
        if (parent == root_ || parent == XCB_WINDOW_NONE) break;
        outermost = parent;
    }
    xcb_get_geometry_reply_t* outer = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, outermost), nullptr);
    if (!outer) return false;
    // The geometry's x and y are the border's outer corner, but its width and height leave the
    // border out: 800 wide with a border of 2 becomes 804.
    const std::uint16_t border = outer->border_width;
    frame = {outer->x, outer->y, static_cast<std::uint16_t>(outer->width + 2 * border),
             static_cast<std::uint16_t>(outer->height + 2 * border)};
    std::free(outer);
    return true;
}

bool cXProbe::moveAsTheUser(xcb_window_t window, int x, int y) {
    if (!connection_) return false;
    if (managed()) {
        // x and y given for the frame's top left corner (north-west gravity),
        // asked on the user's behalf (source 2).
        sClientMessage move(window, atom("_NET_MOVERESIZE_WINDOW"));
        // Bits 8 and 9 say that x and y are given, and 2 << 12 is the source; with gravity 1 this
        // makes 0x2301. The width and height bits stay clear, so the size is kept.
        move.message()->data.data32[0] = XCB_GRAVITY_NORTH_WEST | (1u << 8) | (1u << 9) | (2u << 12);
        move.message()->data.data32[1] = static_cast<std::uint32_t>(x);
        move.message()->data.data32[2] = static_cast<std::uint32_t>(y);
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       move.raw);
    } else {
        const std::uint32_t at[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    }
    xcb_flush(connection_);
    return true;
}

xcb_rectangle_t cXProbe::screen() {
    if (!connection_) return {};
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    return {0, 0, s->width_in_pixels, s->height_in_pixels};
}

// Atoms belong to the server, not to a connection, so cXMarkWatch can compare this number with
// what arrives on the program's connection.
xcb_atom_t cXProbe::markType() { return connection_ ? atom("KARSOLIN_TEST_MARK") : xcb_atom_t{XCB_ATOM_NONE}; }

bool cXProbe::sendMark(xcb_window_t window) {
    if (!connection_) return false;
    sClientMessage mark(window, markType());
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, mark.raw);
    xcb_flush(connection_);
    return true;
}
