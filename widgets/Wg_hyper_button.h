#pragma once

#include <QAbstractButton>
#include <QColor>

// A flat tool bar button whose caption lights up and is underlined while the
// mouse is over it. Clicks arrive as clicked().
class cHyperButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit cHyperButton(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QColor hoverColor() const { return hoverColor_; }
    void setHoverColor(const QColor& color);

    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor color_ = QColor(212, 208, 200);
    QColor textColor_ = QColor(0, 0, 0);
    QColor hoverColor_ = QColor(0, 0, 255);
    bool hovered_ = false;
};
