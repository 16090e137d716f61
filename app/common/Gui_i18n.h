#pragma once

#include <string>

class QComboBox;

// Rewrites the items of a list of decimal numbers written with a decimal
// comma so that they use the decimal separator of the user's locale. The
// list is cleared and refilled, so nothing is selected afterwards.
void localiseDecimalItems(QComboBox* list);

// The decimal text of a whole number: no grouping, no plus sign.
std::string IntToAnsiString(int value);
