#pragma once

#include <QString>

#include "platform/Msw_form.h"
#include "ui_Gui_choose_dir.h"

// The path as a label of the given width shows it: the leading folders after
// the root replaced by an ellipsis, one by one, until it fits.
QString minimizedPath(const QString& path, const QFontMetrics& metrics, int width);

// The folder chooser of the file manager: a drive list and a folder tree
// list. Accepting a folder stores it as the data folder in the settings file
// at once. Created once at start-up.
class TChooseDirForm : public TForm, public Ui::TChooseDirForm {
    Q_OBJECT
public:
    explicit TChooseDirForm(QWidget* owner = nullptr);

    // Starts at the folder (the working folder when empty) and its drive;
    // true for OK, with the folder then in DirLB->directory(). A start folder
    // that does not exist is refused with the standard error display before
    // the chooser is shown.
    bool Execute(const QString& folder);

    void FormCreate();
    void DriveCBChange();
    void OkBtnClick();
    void CancelBtnClick();

    // Fills the drive list anew: the mount points of the machine.
    void fillDrives();

protected:
    // Enter: as OK; Escape: as Cancel.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    // The drive list's entry of the drive that holds the folder, added when missing.
    int driveIndexOf(const QString& folder);
    void showDirectory(const QString& folder);
};

extern TChooseDirForm* ChooseDirForm;
