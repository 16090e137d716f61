#pragma once

// Makes every combo box of every window of the program a drop-down list
// without an edit field, each keeping the height it had. Run once, when all
// windows exist.
void comboBoxesToDropDownLists();
