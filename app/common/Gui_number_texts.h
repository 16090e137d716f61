#pragma once

#include <QString>

// The message for a field's text that is no number of the kind wanted
// (integer, or floating for a decimal field): the text quoted, or, for an
// empty field, which would show as a bare pair of quotes, a word asking
// for a number.
QString notANumberText(const QString& text, bool floating);
