#pragma once

#include <QComboBox>

namespace pyrelle {

// A drop-down list that says when it is about to open, so its items can be
// listed anew each time.
class cPortComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit cPortComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
    void showPopup() override;

Q_SIGNALS:
    void dropDown();
};

}  // namespace pyrelle
