/*
 * Builds the message for rejected field text; the typed text replaces %s only after translation,
 * so the translated string stays a fixed one.
 */
#include "app/common/Gui_number_texts.h"

#include "platform/Msw_translate.h"

QString notANumberText(const QString& text, bool floating) {
    if (text.trimmed().isEmpty()) return i18n::_("Enter a number.");
    const QString message = floating ? i18n::_("'%s' is not a valid floating point value")
                                     : i18n::_("'%s' is not a valid integer value");
    return QString(message).replace(QLatin1String("%s"), text);
}
