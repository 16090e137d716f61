#pragma once

#include <vector>

#include <QColor>
#include <QRect>
#include <QWidget>

// A grid of LEDs, filled row by row from the top left. Each cell is active
// or inactive and shows the high or the low colour of the palette.
class cLedRaster : public QWidget {
    Q_OBJECT

public:
    explicit cLedRaster(QWidget* parent = nullptr);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Resizes the grid; cells that remain keep their state, new ones are inactive.
    void setGrid(int columns, int rows);
    int cellCount() const { return columns_ * rows_; }

    bool isActive(int index) const;
    // Indexes outside the grid are ignored.
    void setActive(int index, bool active);

    QColor lowColor() const { return lowColor_; }
    QColor highColor() const { return highColor_; }
    void setLowColor(const QColor& color);
    void setHighColor(const QColor& color);

    int spacing() const { return spacing_; }
    void setSpacing(int pixels);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);

    // Where a cell is drawn; empty for an index outside the grid.
    QRect cellRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int columns_ = 8;
    int rows_ = 1;
    std::vector<bool> active_ = std::vector<bool>(8, false);
    QColor lowColor_ = QColor(128, 128, 128);
    QColor highColor_ = QColor(0, 255, 0);
    int spacing_ = 2;
    QColor backgroundColor_ = QColor(0, 0, 0);
};
