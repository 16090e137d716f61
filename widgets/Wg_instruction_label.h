#pragma once

#include <QLabel>
#include <QRect>
#include <QString>

#include <optional>

// A line of instructions or reports whose texts a window's logic sets as it
// runs, so that their length is known only then (a translation, a run cut
// off by the line with two sentences to say). It keeps the font size it was
// laid out with and wraps whole words; a text that needs more lines than its
// laid-out height takes the room below it, down to the next shown control
// beside it or to its parent's bottom, and never more than it needs. Only a
// text that does not fit even there is drawn smaller, down to four fifths of
// the laid-out size.
//
// What it was laid out with is what the window last gave it: a font or
// geometry set from outside (the window's rescaling) is taken as the new
// layout.
class cInstructionLabel : public QLabel {
    Q_OBJECT
public:
    explicit cInstructionLabel(QWidget* parent = nullptr);

    // Fits the present text at once (every paint fits it too, so a new text
    // is fitted before it is drawn).
    void fitText();

    // The font's pixel size and the geometry as laid out.
    int laidOutPixelSize() const;
    QRect laidOutGeometry() const;
    // The smallest font size a text is drawn at.
    int smallestPixelSize() const;
    // The lowest row (in the parent's coordinates) the label may reach now.
    int lowestRow() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Takes a font or geometry given from outside as the new layout.
    void noteLayout();
    // The pixel size a font has, also when it was given in points.
    static int pixelSizeOf(const QFont& font);
    // The size the text takes at a font size, wrapped in the laid-out width.
    QSize neededAt(int pixels) const;

    std::optional<QRect> laidOutGeometry_;
    int laidOutPixels_ = 0;
    // What the fitting last set, to tell it from a new layout.
    std::optional<QRect> appliedGeometry_;
    int appliedPixels_ = 0;
    bool fitting_ = false;
};
