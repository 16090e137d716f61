#pragma once

#include <QTimer>

#include "platform/Msw_form.h"
#include "ui_Gui_watch.h"

// The width of the grid's middle column: the rest of the grid less the
// other two columns and 6 pixels.
int watchMiddleColumnWidth(int gridWidth, int column0, int column2);

// A list of variable watches in a three-column grid. No command opens it;
// it receives the daemons' reports (it is registered with them) and drops
// them.
class TWatchForm : public TForm, public Ui::TWatchForm {
    Q_OBJECT
public:
    explicit TWatchForm(QWidget* owner = nullptr);

    QTimer* Timer1;

    void FormCreate() {}
    void AddBtnClick() {}
    void RemoveBtnClick() {}
    void WatchSGDblClick() {}
    void Timer1Timer() {}
    void AlwaysOnTopCBMouseUp();

protected:
    void FormResize() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override { (void)key, (void)shift; }
    void WatchSGKeyDown(int& key, Qt::KeyboardModifiers shift);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void OnTreeSignal(int& code, std::intptr_t& value) override { (void)code, (void)value; }
    void OnVisSignal(int& code, std::intptr_t& value) override { (void)code, (void)value; }
    void OnObdSignal(int& code, std::intptr_t& value) override { (void)code, (void)value; }
};

extern TWatchForm* WatchForm;
