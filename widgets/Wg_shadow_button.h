#pragma once

#include <QAbstractButton>
#include <QColor>

// A flat button face with an outline and a drop shadow to its lower right.
// Pressed, the face moves onto its shadow. Clicks arrive as clicked().
class cShadowButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit cShadowButton(QWidget* parent = nullptr);

    // Colours are kept exactly as given, so a caller may compare them.
    QColor brushColor() const { return brushColor_; }
    void setBrushColor(const QColor& color);
    QColor penColor() const { return penColor_; }
    void setPenColor(const QColor& color);
    int penWidth() const { return penWidth_; }
    void setPenWidth(int width);
    int shadowDepth() const { return shadowDepth_; }
    void setShadowDepth(int pixels);
    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor& color);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);

    // The face as drawn now (it moves while the button is down).
    QRect faceRect() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The mouse moved over the button, pressed or not (in button coordinates).
    void mouseMoved(const QPoint& pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QColor brushColor_ = QColor(0, 0, 0);
    QColor penColor_ = QColor(0, 0, 0);
    int penWidth_ = 1;
    int shadowDepth_ = 4;
    QColor shadowColor_ = QColor(128, 128, 128);
    QColor textColor_ = QColor(255, 255, 255);
};
