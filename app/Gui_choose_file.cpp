/*
 * Runs one reusable modal form in which the user picks a vehicle data file to load or names one to
 * save. ExecuteOpen and ExecuteSave set the mode and the texts and then run the form; FormShow
 * reads the data folder and fills the grid through fillList, sortRows and showRows. The button, a
 * double click and Enter all end in Accept, which builds fileName and closes with mrOk. Grid row r
 * shows rows_[r - 1], because row 0 holds the column titles. While filling_ is set, the grid's
 * signals come from the code's own changes and are not taken for a selection.
 */
#include "app/Gui_choose_file.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidgetItem>

#include "app/Gui_choose_dir.h"
#include "app/common/Gui_choose_data_folder.h"
#include "app/common/Gui_rescale.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

TChooseFileForm* ChooseFileForm = nullptr;

namespace {

// Works on a copy of the widget's present font, so attributes such as weight and slant stay as the
// form file set them.
void setFontOf(QWidget* w, int pixels) {
    QFont f = w->font();
    f.setFamily(QStringLiteral("Arial Unicode MS"));
    f.setPixelSize(pixels);
    w->setFont(f);
}

// Share of the grid's width that the car names take.
constexpr double nameColumnShare = 0.77;

}  // namespace

TChooseFileForm::TChooseFileForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    setFontOf(this, 16);
    setFontOf(TitleLL, 19);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(30);
    Grid->horizontalHeader()->setStretchLastSection(false);
    for (QWidget* w : {static_cast<QWidget*>(ChangeDirBtn), static_cast<QWidget*>(ExecBtn),
                       static_cast<QWidget*>(ExitBtn), static_cast<QWidget*>(ByNameRB),
                       static_cast<QWidget*>(ByDateRB)}) {
        w->setCursor(Qt::PointingHandCursor);
    }
    // The signal gives row -1 when the grid has no current cell, which names no file.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!filling_ && row >= 0) GridSelectCell(row);
    });
    // A click on the row already selected counts as a selection too.
    connect(Grid, &QTableWidget::cellPressed, this, [this](int row) {
        // fillList already makes row 1 current, so a first click on that name changes no cell and
        // sends no currentCellChanged. Without this connection the click would leave FileNameED
        // empty.
        if (!filling_ && row == gridRow_) GridSelectCell(row);
    });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { GridDblClick(); });
    connect(ExecBtn, &QPushButton::clicked, this, [this] { ExecBtnClick(); });
    connect(ExitBtn, &QPushButton::clicked, this, [this] { ExitBtnClick(); });
    connect(ByNameRB, &QRadioButton::clicked, this, [this] { ByNameRBClick(); });
    connect(ByDateRB, &QRadioButton::clicked, this, [this] { ByDateRBClick(); });
    connect(ChangeDirBtn, &QPushButton::clicked, this, [this] { ChangeDirBtnClick(); });
    FormCreate();
}

void TChooseFileForm::FormCreate() {
    TranslateComponent(this);
    rescaleForm(this);
}

bool TChooseFileForm::ExecuteOpen() {
    TitleLL->setText(i18n::_("OPEN FILE"));
    ExecBtn->setText(i18n::_("&Open"));
    FileNameED->setEnabled(false);
    // Set before the form runs: FormShow chooses the first focus by it, and Accept asks about
    // overwriting only when it is false.
    openMode = true;
    return runModal();
}

bool TChooseFileForm::ExecuteSave() {
    TitleLL->setText(i18n::_("SAVE FILE"));
    ExecBtn->setText(i18n::_("&Save"));
    FileNameED->setEnabled(true);
    openMode = false;
    return runModal();
}

// Any result but mrOk counts as cancelled, such as the mrNo that the exit button and Esc give.
bool TChooseFileForm::runModal() { return ShowModal() == mrOk; }

void TChooseFileForm::FormShow() {
    const int width = Grid->width();
    // A grid 1000 pixels wide gets a name column of 770 and a date column of 225, which leaves 5
    // pixels free.
    const int nameWidth = static_cast<int>(width * nameColumnShare);
    Grid->setColumnWidth(0, nameWidth);
    Grid->setColumnWidth(1, width - nameWidth - 5);
    folder = readDataFolder();
    fillList(folder);
    // The form is reused, so a name from its last use may still stand here. It has to go, since
    // takeHighlightedRow acts only on an empty field and Accept would take the old name.
    FileNameED->clear();
    setActiveControl(openMode ? static_cast<QWidget*>(Grid) : static_cast<QWidget*>(FileNameED));
}

void TChooseFileForm::fillList(const std::string& listFolder) {
    rows_ = scanVehicleFiles(QString::fromStdString(listFolder));
    // Has to be known before sortRows, because showRows gives the first row its look and flags by
    // it. In a folder without files the first row stays selectable, so that the grid still has a
    // row to make current.
    headerFixed_ = !rows_.empty();
    DirLL->setText(QString::fromStdString(listFolder));
    sortRows(ByNameRB->isChecked() ? 0 : 1);
    // A new list starts at its first selectable row, as nobody chose it.
    filling_ = true;
    Grid->setCurrentCell(headerFixed_ ? 1 : 0, 0);
    filling_ = false;
    gridRow_ = headerFixed_ ? 1 : 0;
}

// The order is made in rows_ and the grid is then rewritten from it, which keeps grid row r and
// rows_[r - 1] the same file. Column 0 sorts by name, 1 by date.
void TChooseFileForm::sortRows(int column) {
    sortVehicleFileRows(rows_, column);
    showRows();
    Grid->setFocus();
}

void TChooseFileForm::showRows() {
    filling_ = true;
    // Three files give four grid rows, with the files in rows 1 to 3.
    Grid->setRowCount(static_cast<int>(rows_.size()) + 1);
    auto put = [this](int row, int column, const QString& text, bool header) {
        QTableWidgetItem* item = Grid->item(row, column);
        if (!item) {
            // The grid owns the item once it is set and deletes it when the row count shrinks.
            // Later fills reuse the items that are still there.
            item = new QTableWidgetItem;
            Grid->setItem(row, column, item);
        }
        item->setText(text);
        // The fixed row cannot be selected.
        item->setFlags(header ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setBackground(header ? palette().button() : palette().base());
        item->setForeground(header ? palette().buttonText() : palette().text());
    };
    put(0, 0, i18n::_("Car name"), headerFixed_);
    put(0, 1, i18n::_("Date of save"), headerFixed_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        put(static_cast<int>(i) + 1, 0, rows_[i].carName, false);
        put(static_cast<int>(i) + 1, 1, rows_[i].dateText, false);
    }
    filling_ = false;
}

void TChooseFileForm::GridSelectCell(int row) {
    // gridRow_ still holds the previous row here, so a name is taken only when both the old and
    // the new row are file rows. In an empty folder both are 0, and a name typed for saving stays
    // untouched.
    if (gridRow_ >= 1 && row >= 1 && static_cast<std::size_t>(row) <= rows_.size()) {
        FileNameED->setText(Grid->item(row, 0)->text());
    }
    gridRow_ = row;
}

// The press that begins the double click has already put the row's name into FileNameED through
// GridSelectCell.
void TChooseFileForm::GridDblClick() { Accept(); }

void TChooseFileForm::ExecBtnClick() {
    takeHighlightedRow();
    // The highlighted row must be taken before this test, as an untouched list in open mode leaves
    // the field empty. The same call inside Accept then changes nothing, because a name is
    // present.
    if (!FileNameED->text().isEmpty()) Accept();
}

void TChooseFileForm::takeHighlightedRow() {
    // The list opens with its first file highlighted: in open mode that row
    // is the choice even before the user selects it.
    if (!openMode || !FileNameED->text().isEmpty() || !headerFixed_) return;
    const int row = Grid->currentRow();
    if (row < 1 || static_cast<std::size_t>(row) > rows_.size()) return;
    const QTableWidgetItem* item = Grid->item(row, 0);
    // The current cell need not be a selected one, so the highlight itself is checked.
    if (item && item->isSelected()) FileNameED->setText(item->text());
}

void TChooseFileForm::ExitBtnClick() { setModalResult(mrNo); }

void TChooseFileForm::ByNameRBClick() {
    if (ByNameRB->isChecked()) sortRows(0);
}

void TChooseFileForm::ByDateRBClick() {
    if (ByDateRB->isChecked()) sortRows(1);
}

void TChooseFileForm::ChangeDirBtnClick() {
    // A cancelled folder choice leaves the folder, the list and the name as they are.
    if (!ChooseDirForm || !ChooseDirForm->Execute(QString::fromStdString(folder))) return;
    folder = ChooseDirForm->DirLB->directory().toStdString();
    fillList(folder);
}

void TChooseFileForm::Accept() {
    takeHighlightedRow();
    const QString name = FileNameED->text();
    if (name.isEmpty()) return;
    const std::string file = name.toStdString() + vehicleFileExtension;
    // No folder lists the working folder, so the name stays relative to it.
    fileName = folder.empty() ? file : folder + "/" + file;
    if (!openMode) {
        const QFileInfo existing(QString::fromStdString(fileName));
        // Only an existing file raises the question; a folder of the same name does not.
        if (existing.exists() && !existing.isDir()) {
            const QString question = i18n::_("The file: '") + existing.fileName() +
                                     i18n::_("'\nalready exists.\nDo you want to overwrite?");
            // Any answer but Yes keeps the form open with the name selected, ready to be typed
            // over. fileName already holds the refused path by then, so it counts only when
            // ExecuteSave returns true.
            if (MessageBox(this, question, TMsgIcon::Warning, TMsgButtons::YesNo) != mrYes) {
                FileNameED->setFocus();
                FileNameED->selectAll();
                return;
            }
        }
    }
    setModalResult(mrOk);
}

void TChooseFileForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_F7) {
        ChangeDirBtnClick();
    } else if (key == Qt::Key_Escape) {
        setModalResult(mrNo);
    } else if (isEnterKey(key)) {
        Accept();
    }
}
