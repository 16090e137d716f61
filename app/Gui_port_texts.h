#pragma once

#include <QString>

#include <string>

class QComboBox;
class QLabel;

// Ports named in the main window: by their device name (portDisplayName),
// fitted to the control that shows them with the name kept whole, the full
// path as the tool tip.

// Shows before + the port + after in the label; without a port, the text
// before and after as it is, and no tool tip.
void showPortText(QLabel* label, const QString& before, const std::string& port, const QString& after);

// The text of a port's item in a drop-down list, fitted to the list's width.
QString portItemText(const QComboBox* list, const std::string& port);
