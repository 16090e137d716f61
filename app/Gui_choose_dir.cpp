#include "app/Gui_choose_dir.h"

#include <QDir>
#include <QFontMetrics>
#include <QStorageInfo>

#include <algorithm>

#include "app/common/Gui_choose_data_folder.h"
#include "app/common/Gui_rescale.h"
#include "platform/Msw_application.h"
#include "platform/Msw_message_box.h"
#include "platform/Msw_translate.h"

TChooseDirForm* ChooseDirForm = nullptr;

QString minimizedPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString ellipsis = QStringLiteral("...");
    QString shown = path;
    while (parts.size() > 1) {
        parts.removeFirst();
        shown = QLatin1Char('/') + ellipsis + QLatin1Char('/') + parts.join(QLatin1Char('/'));
        if (metrics.horizontalAdvance(shown) <= width) break;
    }
    return shown;
}

TChooseDirForm::TChooseDirForm(QWidget* owner) : TForm(owner) {
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    setPosition(TFormPosition::poScreenCenter);
    setKeyPreview(true);
    QFont labelFont = DirLL->font();
    labelFont.setPixelSize(13);
    DirLL->setFont(labelFont);
    fillDrives();
    connect(DriveCB, &QComboBox::activated, this, [this] { DriveCBChange(); });
    connect(DirLB, &cFolderListBox::directoryChanged, this, [this](const QString& folder) { showDirectory(folder); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    FormCreate();
}

void TChooseDirForm::FormCreate() {
    TranslateComponent(this);
    rescaleControls(this);
}

void TChooseDirForm::fillDrives() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid()) roots << volume.rootPath();
    }
    roots << QStringLiteral("/");
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    DriveCB->clear();
    for (const QString& root : roots) DriveCB->addItem(root, root);
}

int TChooseDirForm::driveIndexOf(const QString& folder) {
    QString root = QStorageInfo(folder).rootPath();
    if (root.isEmpty()) root = QStringLiteral("/");
    int index = DriveCB->findData(root);
    if (index < 0) {
        DriveCB->addItem(root, root);
        index = DriveCB->count() - 1;
    }
    return index;
}

void TChooseDirForm::showDirectory(const QString& folder) {
    DirLL->setText(minimizedPath(folder, DirLL->fontMetrics(), DirLL->width()));
}

bool TChooseDirForm::Execute(const QString& folder) {
    if (!DirLB->setDirectory(folder)) {
        showException(i18n::_("Folder not found: ") + folder);
        return false;
    }
    if (!folder.isEmpty()) DriveCB->setCurrentIndex(driveIndexOf(DirLB->directory()));
    return ShowModal() == mrOk;
}

void TChooseDirForm::DriveCBChange() {
    const int noted = driveIndexOf(DirLB->directory());
    const QString drive = DriveCB->currentData().toString();
    if (DirLB->setDirectory(drive)) return;
    MessageBox(nullptr,
               i18n::_("Drive '") + DriveCB->currentText() + i18n::_(":' is not ready to use.\nPlease select another one."),
               TMsgIcon::Information, TMsgButtons::Ok);
    DriveCB->setCurrentIndex(noted);
}

void TChooseDirForm::OkBtnClick() {
    writeDataFolder(DirLB->directory().toStdString());
    setModalResult(mrOk);
}

void TChooseDirForm::CancelBtnClick() { setModalResult(mrNo); }

void TChooseDirForm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (isEnterKey(key)) {
        key = 0;
        OkBtnClick();
    } else if (key == Qt::Key_Escape) {
        key = 0;
        CancelBtnClick();
    }
}
