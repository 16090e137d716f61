#pragma once

#include <QFrame>
#include <QProgressBar>
#include <QPushButton>

// Plain Qt stand-ins for painted widgets that are not in the tree yet; the
// windows switch to the real ones when they arrive.

// A bevelled background panel.
class cStandInBevelPanel : public QFrame {
public:
    explicit cStandInBevelPanel(QWidget* parent = nullptr) : QFrame(parent) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setAutoFillBackground(true);
    }
};

// A progress bar without text.
class cStandInProgressBar : public QProgressBar {
public:
    explicit cStandInProgressBar(QWidget* parent = nullptr) : QProgressBar(parent) { setTextVisible(false); }
};

// A flat button with an outline and a shadow.
class cStandInShadowButton : public QPushButton {
public:
    explicit cStandInShadowButton(QWidget* parent = nullptr) : QPushButton(parent) {
        setFlat(true);
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
    }
};
