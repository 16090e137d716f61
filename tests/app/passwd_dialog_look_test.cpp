// The password dialog's key as the user sees it: a read-only value whose
// text can be read.

#include <QLineEdit>

#include <gtest/gtest.h>

#include "app/Gui_passwd_get.h"
#include "grab_contrast.h"
#include "test_application.h"

TEST(PasswordDialogLook, TheGeneratedKeyIsReadableAndStillLooksReadOnly) {
    testApplication();
    TGetPasswdForm dialog;
    dialog.Show();
    dialog.ForgottenLLClick();
    dialog.RndPasswdED->setText(QStringLiteral("7F3A9C21E4B8"));
    dialog.PasswdED->setText(QStringLiteral("x"));
    ASSERT_TRUE(dialog.RndPasswdED->isVisible());

    const QImage image = grab_contrast::grabOf(&dialog);
    // Inside the field's frame.
    const QRect key = grab_contrast::areaIn(image, &dialog, dialog.RndPasswdED).adjusted(3, 3, -3, -3);
    const QRect entry = grab_contrast::areaIn(image, &dialog, dialog.PasswdED).adjusted(3, 3, -3, -3);
    EXPECT_GE(grab_contrast::strongestContrast(image, key), 4.5);
    // Not to be typed into, and not dressed as the entry above it.
    EXPECT_FALSE(dialog.RndPasswdED->isEnabled());
    EXPECT_TRUE(dialog.RndPasswdED->isReadOnly());
    EXPECT_NE(grab_contrast::dominantColour(image, key), grab_contrast::dominantColour(image, entry));
    dialog.Close();
}
