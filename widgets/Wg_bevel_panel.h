#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// A background panel that holds other controls: a flat colour inside an
// outer and an inner bevel, each raised, lowered or absent and drawn in a
// colour of its own (the light edges in that colour, the dark edges in a
// darker shade of it).
class cBevelPanel : public QWidget {
    Q_OBJECT

public:
    enum BevelStyle { None, Raised, Lowered };
    Q_ENUM(BevelStyle)

    explicit cBevelPanel(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);

    BevelStyle outerStyle() const { return outerStyle_; }
    QColor outerColor() const { return outerColor_; }
    void setOuterBevel(BevelStyle style, const QColor& color);
    BevelStyle innerStyle() const { return innerStyle_; }
    QColor innerColor() const { return innerColor_; }
    void setInnerBevel(BevelStyle style, const QColor& color);
    int bevelWidth() const { return bevelWidth_; }
    void setBevelWidth(int pixels);

    // The shade of a bevel colour used for its dark edges.
    static QColor shadowOf(const QColor& color);
    // The area inside both bevels.
    QRect innerRect() const;

    QSize sizeHint() const override { return {200, 100}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawBevel(QPainter& p, const QRect& r, BevelStyle style, const QColor& color) const;

    QColor color_ = QColor(192, 192, 192);
    BevelStyle outerStyle_ = Raised;
    QColor outerColor_ = QColor(255, 255, 255);
    BevelStyle innerStyle_ = None;
    QColor innerColor_ = QColor(255, 255, 255);
    int bevelWidth_ = 1;
};
