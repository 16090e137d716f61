// The calibration window's correction map: the cell editor on the grid, the
// reset of the pressure corrections and the drag of a multiplier chart point.

#include <QTableWidget>

#include <algorithm>

#include "app/common/Gui_map_editor.h"
#include "app/core/App_globals.h"
#include "calib/Calib_form_map.h"
#include "gui/calib/Gui_calib.h"
#include "widgets/Wg_chart_series.h"

void TCalibForm::MapSGContextPopup() {
    if (!FormMapEditor) return;
    if (FormMapEditor->ShowModal() == mrOk && gDevice) {
        const auto number = mapEditorNumber(FormMapEditor->ValED->text());
        if (!number) return;   // no number: nothing changes, not even the view
        const bool absolute = FormMapEditor->AbsRB->isChecked();

        // One block of data cells: the selection, else the current cell.
        sMapSelection cells;
        const QList<QTableWidgetSelectionRange> ranges = MapSG->selectedRanges();
        if (!ranges.isEmpty()) {
            cells = {ranges.first().topRow(), ranges.first().leftColumn(), ranges.first().bottomRow(),
                     ranges.first().rightColumn()};
        } else {
            cells = {MapSG->currentRow(), MapSG->currentColumn(), MapSG->currentRow(), MapSG->currentColumn()};
        }
        cells.top = std::max(cells.top, 1);
        cells.left = std::max(cells.left, 1);
        const cAskedEdit asked = askedChange(MapSG, FormMapEditor->ValED->text());
        editMapCells(*gDevice, cells, [&](long long old) {
            return mapEditedCell(static_cast<int>(old), *number, absolute);
        });
    }
    FormShow();
}

void TCalibForm::ClearKPsiBtnClick() {
    if (gDevice) resetPsiMap(*gDevice);
}

void TCalibForm::chartMultMouseDown(const QPoint& pos) {
    const int point = chserMult->clicked(pos);
    if (point < 0) return;
    dragActive_ = true;
    dragIndex_ = point;
}

void TCalibForm::chartMultMouseMove(const QPoint& pos) {
    if (!dragActive_ || dragIndex_ < 0) return;
    const sChartPoint snapped = snapChartPoint(chserMult->yValueAt(pos.y()));
    if (chserMult->yValue(dragIndex_) != snapped.factor) {
        chserMult->setYValue(dragIndex_, snapped.factor);
        chserMult2->setYValue(dragIndex_, snapped.factor);
    }
}

void TCalibForm::chartMultMouseUp(const QPoint& pos) {
    if (dragActive_ && dragIndex_ >= 0) {
        chartMultMouseMove(pos);
        const sChartPoint snapped = snapChartPoint(chserMult->yValueAt(pos.y()));
        if (gDevice) {
            const cAskedEdit asked = askedChange(chartMult, QString::number(snapped.percent) + QStringLiteral(" %"));
            storeChartPoint(*gDevice, dragIndex_, snapped.percent, rbRpmLow->isChecked());
        }
        dragActive_ = false;   // the load shows the chart from the tree again
        FormShow();
    }
    dragIndex_ = -1;
    dragActive_ = false;
}
