#pragma once

// A connection of its own to the test X server, to see where the server
// sends the keys and to type as the user would: a key goes to the window that
// has the X input focus, whatever the program believes.

#include <xcb/xcb.h>

#include <cstdint>

class cXProbe {
public:
    cXProbe();
    ~cXProbe();
    cXProbe(const cXProbe&) = delete;
    cXProbe& operator=(const cXProbe&) = delete;

    bool connected() const { return connection_ != nullptr; }

    // The window with the X input focus (none, the root or a program's window).
    xcb_window_t focusWindow();
    // Presses and releases the key of keysym (an X keysym such as 0xff1b,
    // Escape) in the window that has the input focus. False when the focus
    // is on no window of a program (the key goes nowhere).
    bool typeKey(std::uint32_t keysym);
    // Closes a program's window as the user closes it through a window
    // manager (its close button, Alt+F4): asks the manager, which sends the
    // window the WM_DELETE_WINDOW message; without a manager it sends that
    // message itself, as one would. False without a connection.
    bool closeAsTheUser(xcb_window_t window);
    // Turns the mouse wheel over the screen point (x, y) as the user does:
    // the pointer moves there, and the wheel turns by notches (away from the
    // user when positive). Made through the server's test extension, so the
    // program gets them as a real device's, whichever window has the keys.
    // False without the extension.
    bool turnWheelAt(int x, int y, int notches);
    // Returns once the window manager has handled every request made before
    // (without one at once): it answers a request for frame extents. False
    // when no answer came within about patienceMs.
    bool syncWithWindowManager(int patienceMs = 10000);
    // Where a program's window is on the screen, in the root window's
    // coordinates: the window itself (inside) and all the window manager
    // draws round it (frame; without a manager the window itself). False
    // when the server knows no such window.
    bool placeOf(xcb_window_t window, xcb_rectangle_t& inside, xcb_rectangle_t& frame);
    // Moves a program's window as the user moves it (drags it by its title):
    // asks the window manager to put its frame's top left corner at (x, y);
    // without a manager moves the window there itself.
    bool moveAsTheUser(xcb_window_t window, int x, int y);
    // The screen: the root window's rectangle.
    xcb_rectangle_t screen();
    // Sends a program's window a mark (a client message of markType()),
    // after everything this connection sent before; cXMarkWatch counts the
    // marks as the program handles them. False without a connection.
    bool sendMark(xcb_window_t window);
    xcb_atom_t markType();

private:
    bool managed();
    // A device event made by the server's test extension (XTEST FakeInput).
    bool fakeInput(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0);
    xcb_keycode_t keycodeOf(std::uint32_t keysym);
    xcb_atom_t atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// The keysyms the tests type.
namespace xkey {
constexpr std::uint32_t escape = 0xff1b;
constexpr std::uint32_t enter = 0xff0d;
constexpr std::uint32_t tab = 0xff09;
constexpr std::uint32_t f7 = 0xffc4;
}  // namespace xkey
