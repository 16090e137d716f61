#pragma once

// Waits for a calibration window's line to say what a case expects, and
// gives up as soon as the line has shown a text the case rules out (every
// text it showed counts, not only the one it shows when looked at) or
// something else the case rules out has happened, such as a second write of
// a node the controller refused: a wrong outcome fails at once instead of
// waiting out the limit.

#include <QLabel>

#include <functional>
#include <string>

#include "shown_label_texts.h"
#include "test_application.h"

class cCalibLineWatch {
public:
    explicit cCalibLineWatch(QLabel* line) : shown_(line) {}

    // A text the case rules out.
    std::function<bool(const std::string&)> ruledOut;
    // Something else the case rules out: what, or empty while it has not
    // happened.
    std::function<std::string()> otherFault;

    // What went wrong so far; empty when nothing.
    std::string fault() {
        for (const cShownLabelTexts::Shown& s : shown_.shown()) {
            if (ruledOut && ruledOut(s.first.toStdString())) return "the line showed \"" + s.first.toStdString() + "\"";
        }
        return otherFault ? otherFault() : std::string();
    }
    // Pumps events until the line says `text` (true), a fault, or the limit.
    bool waitFor(const std::string& text, int ms) {
        return waitUntil([&] { return shown_.shown().back().first.toStdString() == text; }, ms);
    }
    bool waitUntil(const std::function<bool()>& done, int ms) {
        pumpEventsUntil([&] { return !fault().empty() || done(); }, ms);
        return fault().empty() && done();
    }
    // Every text the line showed, for a failure's message.
    std::string history() {
        std::string out = "the line showed, in order:";
        for (const cShownLabelTexts::Shown& s : shown_.shown()) out += "\n  \"" + s.first.toStdString() + "\"";
        const std::string wrong = fault();
        return wrong.empty() ? out : out + "\nwrong: " + wrong;
    }

private:
    cShownLabelTexts shown_;
};
