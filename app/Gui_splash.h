#pragma once

#include "platform/Msw_form.h"
#include "ui_Gui_splash.h"

// The borderless window shown while the program starts: the maker's logo on
// the left, the program's name on the right.
class TSplashForm : public TForm, public Ui::TSplashForm {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* owner = nullptr);

    // One step of start-up progress: advances Bar and lets the window paint.
    void progressStep();

    void FormCreate();
};

// The exported window variable; start-up keeps its splash window local.
extern TSplashForm* SplashForm;
