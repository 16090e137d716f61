#pragma once

#include <optional>

#include <QLineEdit>
#include <QTimer>

// A number edit with up and down buttons. The text is free while it is
// typed (an optional sign and digits), so it may be empty, a lone sign or a
// number outside the range; every change of the text, typed, stepped or set
// by the program, is reported by changed(), and setting the text it already
// shows reports nothing. When the focus leaves it, a number outside the
// range is corrected to the nearest limit (a change like any other).
class cSpinEdit : public QLineEdit {
    Q_OBJECT
    // Its text is a number, no text for the user: a window's translation
    // leaves it alone (a change of language would otherwise set it back to
    // the form's number and report a change).
    Q_CLASSINFO("untranslatedProperties", "text")
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)

public:
    explicit cSpinEdit(QWidget* parent = nullptr);

    int minValue() const { return minValue_; }
    int maxValue() const { return maxValue_; }
    void setMinValue(int value);
    void setMaxValue(int value);
    int increment() const { return increment_; }
    void setIncrement(int step);

    // The text as a whole number, or nothing when it is none (empty, a lone
    // sign, or beyond the range of int).
    std::optional<int> value() const;
    // Sets the text to the number, limited to the range.
    void setValue(int value);
    // One step up or down from the shown number (from minValue when the text
    // is no number), limited to the range.
    void stepBy(int steps);

    QRect upButtonRect() const;
    QRect downButtonRect() const;

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int buttonWidth() const;
    void repeatStep();
    void correctToRange();

    int minValue_ = 0;
    int maxValue_ = 100;
    int increment_ = 1;
    int pressedStep_ = 0;  // +1 up button held, -1 down button held
    QTimer repeat_;
};
