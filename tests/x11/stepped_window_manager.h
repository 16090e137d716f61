#pragma once

// A window manager of the test's own on the test X server, which takes a new
// window over in the steps the test asks for, so that the test holds the
// moment between two of them while the program handles what it was sent.
// A manager puts a window that asks to be shown into a frame first and
// places and sizes the frame only afterwards; requests the window makes
// meanwhile wait until it is placed. It can take the manager's part only
// where no other manager runs.

#include <xcb/xcb.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class cSteppedWindowManager {
public:
    // The frame's margins round a window: left, top, right, bottom.
    static constexpr int frameLeft = 3, frameTop = 22, frameRight = 3, frameBottom = 3;

    cSteppedWindowManager() = default;
    // Gives the manager's part up: every window it framed goes back to the
    // root, every window that waits to be shown is shown.
    ~cSteppedWindowManager();
    cSteppedWindowManager(const cSteppedWindowManager&) = delete;
    cSteppedWindowManager& operator=(const cSteppedWindowManager&) = delete;

    // Takes the manager's part. False with why() when it cannot (another
    // manager has it, or no server answers).
    bool start();
    const std::string& why() const { return why_; }

    // Handles what programs asked of the manager meanwhile: a window not
    // taken over is configured as it asks, a placed one is moved with its
    // frame and told where it is; the requests of one being taken over wait.
    // A window that asks to be shown waits for takeOver. Returns how many
    // requests it handled.
    int serve();
    bool asksToBeShown(xcb_window_t window) const { return waitingToBeShown_.count(window) != 0; }

    // How the window stands between the two steps.
    enum class eFramed {
        atTheOrigin,    // at the screen's origin, its frame round it, not placed yet
        notYetSized,    // where it asked to be, in a frame of one pixel not sized yet
    };
    // The first step: the window goes into a frame and stands as how says.
    bool takeOver(xcb_window_t window, eFramed how);
    // The second step: the frame goes round the place the window asked for
    // before it was taken over, both are shown, and the window is told where
    // it is if it moved; then the requests it made meanwhile are carried out.
    bool place(xcb_window_t window);

    // Returns once the server has carried out all the manager asked of it.
    bool sync();

private:
    struct sFramed {
        xcb_window_t frame = XCB_WINDOW_NONE;
        bool placed = false;
        std::vector<xcb_configure_request_event_t> waiting;
        int askedX = 0, askedY = 0;   // where the window stood before it was taken over
    };

    void configureAsAsked(const xcb_configure_request_event_t& request);
    void moveFramed(xcb_window_t window, sFramed& framed, const xcb_configure_request_event_t& request);
    void tellWhereItIs(xcb_window_t window);
    void giveBack(xcb_window_t window);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::string why_;
    std::set<xcb_window_t> waitingToBeShown_;
    std::map<xcb_window_t, sFramed> framed_;
};
