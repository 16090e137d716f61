#pragma once

#include <QPixmap>
#include <QSize>

namespace pyrelle {

// The picture at the main window's left edge: a chip on a dark blue ground,
// drawn rather than read, so the program needs no picture file.
QPixmap logoPicture(const QSize& size);

}  // namespace pyrelle
