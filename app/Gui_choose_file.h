#pragma once

#include <string>
#include <vector>

#include "app/Gui_choose_file_list.h"
#include "platform/Msw_form.h"
#include "ui_Gui_choose_file.h"

// The full-screen file manager of the vehicle data files: it lists the data
// folder's files by car name and date of save, sorts them by either, and
// gives the full path of the file to load, or of the file to write once an
// overwrite has been agreed to. Created once at start-up and reused.
class TChooseFileForm : public TForm, public Ui::TChooseFileForm {
    Q_OBJECT
public:
    explicit TChooseFileForm(QWidget* owner = nullptr);

    // "OPEN FILE": a name comes from the list only. True when a file was
    // accepted; its path is then in fileName (not checked for existence).
    bool ExecuteOpen();
    // "SAVE FILE": a name may be typed. True when a name was accepted; its
    // path is then in fileName, and an existing file may be overwritten.
    bool ExecuteSave();

    void FormCreate();
    void GridSelectCell(int row);
    void GridDblClick();
    void ExecBtnClick();
    void ExitBtnClick();
    void ByNameRBClick();
    void ByDateRBClick();
    void ChangeDirBtnClick();

    // The result: the full path the last acceptance built. Kept between calls.
    std::string fileName;
    // The folder listed now.
    std::string folder;
    // True while serving "open".
    bool openMode = false;

    // The rows the grid shows below its first row, in the grid's order.
    const std::vector<sVehicleFileRow>& fileRows() const { return rows_; }
    // True while the first row is the fixed header (the folder holds files).
    bool headerFixed() const { return headerFixed_; }

protected:
    void FormShow() override;
    // F7: "Change"; Esc: leave; Enter: accept. The key goes on to the
    // focused control.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    void fillList(const std::string& listFolder);
    void sortRows(int column);
    void showRows();
    void Accept();
    // Open mode, nothing chosen yet: the highlighted file row gives the name.
    void takeHighlightedRow();
    bool runModal();

    std::vector<sVehicleFileRow> rows_;
    bool headerFixed_ = false;
    // The grid's current row as the user last selected it (0: the first row).
    int gridRow_ = 0;
    bool filling_ = false;
};

extern TChooseFileForm* ChooseFileForm;
