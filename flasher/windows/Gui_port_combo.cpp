#include "flasher/windows/Gui_port_combo.h"

namespace pyrelle {

void cPortComboBox::showPopup() {
    Q_EMIT dropDown();
    QComboBox::showPopup();
}

}  // namespace pyrelle
