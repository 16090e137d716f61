#pragma once

#include <QColor>
#include <QWidget>

// A horizontal gauge: a bar filled from the left in proportion to progress
// within minValue..maxValue, with the percentage written across it.
class cGauge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int progress READ progress WRITE setProgress)

public:
    explicit cGauge(QWidget* parent = nullptr);

    int minValue() const { return minValue_; }
    int maxValue() const { return maxValue_; }
    // A range whose minimum would exceed its maximum is refused. Progress is
    // brought back into a changed range.
    bool setMinValue(int value);
    bool setMaxValue(int value);

    int progress() const { return progress_; }
    // Kept within minValue..maxValue.
    void setProgress(int value);
    void addProgress(int delta);
    // Whole per cent of the range done, rounded down.
    int percentDone() const;

    QColor foreColor() const { return foreColor_; }
    QColor backColor() const { return backColor_; }
    QColor textColor() const { return textColor_; }
    void setForeColor(const QColor& color);
    void setBackColor(const QColor& color);
    void setTextColor(const QColor& color);
    bool showText() const { return showText_; }
    void setShowText(bool show);

    // The column where the filled part ends (exclusive).
    int fillEnd() const;

    QSize sizeHint() const override { return {200, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int minValue_ = 0;
    int maxValue_ = 100;
    int progress_ = 0;
    QColor foreColor_ = QColor(0, 0, 0);
    QColor backColor_ = QColor(255, 255, 255);
    QColor textColor_ = QColor(0, 0, 0);
    bool showText_ = true;
};
