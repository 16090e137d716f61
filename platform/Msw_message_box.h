#pragma once

#include <QString>

#include <functional>

class QWidget;

enum class TMsgIcon { None, Information, Warning, Question, Error };
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
// The button Enter presses: the box's first (Ok or Yes), or No, for a
// question whose Yes loses what it names.
enum class TMsgDefault { First, No };

// What a message box shows; handed to the test hook.
struct sMessageBoxRequest {
    QWidget* owner = nullptr;   // nullptr: owned by no window
    QString title;              // always the application title
    QString text;
    TMsgIcon icon = TMsgIcon::None;
    TMsgButtons buttons = TMsgButtons::Ok;
    TMsgDefault defaultButton = TMsgDefault::First;
    bool stayOnTop = true;      // always kept on top
};

// Shows a message box titled with the application title and kept on top,
// and returns the modal result of the button pressed (mrOk, mrCancel, mrYes,
// mrNo; closing the box gives mrCancel, or mrNo for Yes/No). The text is
// shown as given: callers pass it through the translation function. No as
// the default button needs a box that has one.
int MessageBox(QWidget* owner, const QString& text, TMsgIcon icon, TMsgButtons buttons,
               TMsgDefault defaultButton = TMsgDefault::First);

// Replaces the message boxes: while set, the hook answers instead of a box.
// Returns the previous hook.
using MessageBoxHook = std::function<int(const sMessageBoxRequest&)>;
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);
