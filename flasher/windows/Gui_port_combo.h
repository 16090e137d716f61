#pragma once

#include <QComboBox>
#include <QString>

namespace pyrelle {

// A drop-down list that says when it is about to open, so its items can be
// listed anew each time. A port's path longer than the box loses its middle,
// not its end: the device's own name is at the end of a path such as
// /dev/serial/by-id/...; the open list is as wide as its longest path.
class cPortComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit cPortComboBox(QWidget* parent = nullptr);
    void showPopup() override;
    // The current port as the box shows it.
    QString shownText() const;

Q_SIGNALS:
    void dropDown();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pyrelle
