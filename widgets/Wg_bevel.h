#pragma once

#include <QWidget>

// A bevelled line or box, lowered or raised, used as a separator or frame.
class cBevel : public QWidget {
    Q_OBJECT

public:
    enum Shape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine, Spacer };
    Q_ENUM(Shape)
    enum Style { Lowered, Raised };
    Q_ENUM(Style)

    explicit cBevel(QWidget* parent = nullptr);

    Shape shape() const { return shape_; }
    void setShape(Shape shape);
    Style style() const { return style_; }
    void setStyle(Style style);

    QSize sizeHint() const override { return {50, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_ = Box;
    Style style_ = Lowered;
};
