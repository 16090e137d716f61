#pragma once

#include <array>
#include <initializer_list>

#include <QRect>
#include <QWidget>

class QPainter;

// A row of player buttons (power, play, pause, stop, ...). Each button can be
// shown or hidden and enabled or disabled; a click on a shown, enabled button
// reports which kind it was.
class cNavigator : public QWidget {
    Q_OBJECT

public:
    // The values are the kinds' numbers in the click report.
    enum ButtonType {
        btPower = 0,
        btPlay = 1,
        btPause = 2,
        btStop = 3,
        btPrev = 4,
        btBack = 5,
        btStep = 6,
        btNext = 7,
        btRecord = 8,
        btEject = 9,
    };
    Q_ENUM(ButtonType)
    static constexpr int kButtonCount = 10;

    explicit cNavigator(QWidget* parent = nullptr);

    bool isButtonVisible(ButtonType button) const;
    void setButtonVisible(ButtonType button, bool visible);
    // Shows exactly these buttons.
    void setVisibleButtons(std::initializer_list<ButtonType> buttons);

    bool isButtonEnabled(ButtonType button) const;
    void setButtonEnabled(ButtonType button, bool enabled);
    // Enables exactly these buttons.
    void setEnabledButtons(std::initializer_list<ButtonType> buttons);

    // The shown buttons share the width in the order of their kinds; a hidden
    // button has an empty rectangle.
    QRect buttonRect(ButtonType button) const;
    // The shown button under a point, or -1.
    int buttonAt(const QPoint& pos) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void buttonClick(cNavigator::ButtonType button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawGlyph(QPainter& p, ButtonType button, const QRect& r, const QColor& color) const;

    std::array<bool, kButtonCount> visible_;
    std::array<bool, kButtonCount> enabled_;
    int pressed_ = -1;
};
