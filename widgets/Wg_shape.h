#pragma once

#include <QColor>
#include <QWidget>

// A filled, outlined figure: rectangle, rounded rectangle or circle. Used as
// LEDs (its brush colour is the state), frames and markers.
class cShape : public QWidget {
    Q_OBJECT

public:
    enum Kind { Rectangle, RoundRect, Circle };
    Q_ENUM(Kind)

    explicit cShape(QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind);

    // Colours are kept exactly as given, so a caller may compare them.
    QColor brushColor() const { return brushColor_; }
    void setBrushColor(const QColor& color);
    // Qt::NoBrush leaves the inside clear (a frame).
    Qt::BrushStyle brushStyle() const { return brushStyle_; }
    void setBrushStyle(Qt::BrushStyle style);

    QColor penColor() const { return penColor_; }
    void setPenColor(const QColor& color);
    int penWidth() const { return penWidth_; }
    void setPenWidth(int width);
    // Qt::NoPen draws no outline.
    Qt::PenStyle penStyle() const { return penStyle_; }
    void setPenStyle(Qt::PenStyle style);

    // The figure's outer bounds within the widget (a circle is the largest
    // square centred in it).
    QRect figureRect() const;

    QSize sizeHint() const override { return {65, 65}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_ = Rectangle;
    QColor brushColor_ = QColor(255, 255, 255);
    Qt::BrushStyle brushStyle_ = Qt::SolidPattern;
    QColor penColor_ = QColor(0, 0, 0);
    int penWidth_ = 1;
    Qt::PenStyle penStyle_ = Qt::SolidLine;
};
