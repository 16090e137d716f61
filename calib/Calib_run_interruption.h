#pragma once

#include <functional>
#include <optional>

class cDevTarvos;

// Which controller a calibration run was made on: its serial number and
// firmware version as the tree held them when the run began.
struct sControllerIdentity {
    unsigned serialNo = 0;
    unsigned firmware = 0;
    bool operator==(const sControllerIdentity&) const = default;
};

// The identity of the controller the tree was last read from; empty while the
// tree holds no firmware version (nothing read yet) or cannot be locked.
std::optional<sControllerIdentity> controllerIdentityOf(cDevTarvos& tree);

// A calibration run cut off by a lost line or a new identification leaves
// the controller changed. What a user's stop at that point would have written
// is kept here, with the controller it belongs to, until a controller has
// been read again: the same one gets it, another one nothing. Window thread.
class cPendingWriteBack {
public:
    enum class eOutcome {
        none,              // nothing was waiting
        writtenBack,       // the same controller: the write-back went into the tree
        otherController,   // another controller (or firmware): dropped unwritten
    };

    // Keeps a write-back for the controller. writeBack puts the values into
    // the tree with their write requests, as the run's stop does; it is
    // called on the window thread with the tree read from that controller
    // again, and takes the tree's lock itself.
    void arm(const sControllerIdentity& controller, std::function<void()> writeBack);
    // A controller's tree has been read (the daemon's initial read ended
    // well): runs the write-back when it is the same controller, drops it
    // otherwise.
    eOutcome onControllerRead(cDevTarvos& tree);
    // Forgets the write-back unwritten (a new run, the program ends).
    void drop();
    bool isArmed() const { return static_cast<bool>(writeBack_); }

private:
    sControllerIdentity controller_;
    std::function<void()> writeBack_;
};

// The instruction line's texts for a run cut off by the line (English
// sources, translated by the window).
namespace run_interruption_text {
inline constexpr const char* connectionLost =
    "The calibration stopped because the connection to the controller was lost.";
inline constexpr const char* writtenBack =
    "The controller is connected again: the settings from before the calibration were written back.";
inline constexpr const char* otherController =
    "Another controller is connected: nothing of the stopped calibration was written to it.";
}  // namespace run_interruption_text
