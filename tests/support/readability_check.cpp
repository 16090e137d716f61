/*
 * Grabs a window's picture and reports the texts that are cut, hidden, run into or too faint.
 * checkWindow walks the visible widgets, placesOf lists the texts each one draws with the room
 * they get, and the two layout functions work out where the glyphs fall. That ink is compared with
 * the room, the visible region and the widgets stacked above, and the colours are measured in the
 * picture. Places are in the painting widget's coordinates until checkWindow maps them to the
 * window; overlaps come last because they need the ink of the whole window.
 */
#include "readability_check.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "widgets/Wg_chart.h"
#include "widgets/Wg_hyper_button.h"
#include "widgets/Wg_shadow_button.h"

namespace readability {


// Takes the commonest colour in the area as the background and looks for the text's colour among
// those far enough from it. An area outside the picture returns the struct's defaults.
sDrawnColours drawnColours(const QImage& picture, const QRect& area) {
    sDrawnColours out;
    const QRect inside = area & picture.rect();
    if (inside.isEmpty()) return out;
    std::map<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        // Forcing the alpha byte to full makes pixels that differ only there count as one colour.
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[picture.pixel(x, y) | 0xff000000u];
    }
    // On a tie the lowest colour value wins: the map is ordered by colour and max_element keeps
    // the first of equals.
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    out.background = QColor::fromRgb(background);
    out.text = out.background;
    // How far a colour stands from the background: its largest channel
    // difference, so that yellow on white counts as a colour of its own
    // although its luminance is close.
    auto distance = [background](QRgb c) {
        return std::max({std::abs(qRed(c) - qRed(background)), std::abs(qGreen(c) - qGreen(background)),
                         std::abs(qBlue(c) - qBlue(background))});
    };
    struct sInk {
        int distance;
        QRgb colour;
        int count;
    };
    // The glyphs and their edges: the pixels beyond a gradient's or a ramp's
    // neighbouring shades.
    std::vector<sInk> ink;
    int inkPixels = 0;
    sInk farthest{0, background, 0};
    for (const auto& [colour, count] : counts) {
        const int d = distance(colour);
        if (d > farthest.distance) farthest = {d, colour, count};
        // Black on white has a distance of 255 and counts as ink; a shade of 240 on white has 15
        // and is passed over. The farthest colour is noted before this test, so it is there even
        // when no ink is found.
        if (d < 24) continue;
        ink.push_back({d, colour, count});
        inkPixels += count;
    }
    if (ink.empty()) {
        // Nothing that reads as a glyph: the nearest thing to one decides.
        out.text = QColor::fromRgb(farthest.colour);
        // In an area of one single colour the farthest is still the background itself, so text and
        // background are compared as equals.
        out.contrast = contrastRatio(out.text, out.background);
        return out;
    }
    std::sort(ink.begin(), ink.end(), [](const sInk& a, const sInk& b) { return a.distance > b.distance; });
    // The colour the farthest fiftieth of the glyphs' pixels reach (two at
    // least): what the fully covered pixels of the strokes show. Small light
    // text on a dark ground has few of them, and a stray pixel must not
    // decide.
    const int wanted = std::max(2, inkPixels / 50);
    int seen = 0;
    // Walks from the farthest colour inwards. With 1000 ink pixels 20 are wanted: 5 pixels at
    // distance 255 are too few, and 18 more at 250 bring the sum to 23, so the colour at 250 is
    // taken.
    for (const sInk& i : ink) {
        seen += i.count;
        if (seen >= wanted) {
            out.text = QColor::fromRgb(i.colour);
            break;
        }
    }
    out.contrast = contrastRatio(out.text, out.background);
    return out;
}

// Large text gets by with 3:1, smaller text needs 4.5:1. Bold counts as large from 18 px, other
// weights from 24 px: bold at 18 px gives 3.0, regular at 18 px gives 4.5.
double neededContrast(int pixelSize, bool bold) { return (bold && pixelSize >= 18) || pixelSize >= 24 ? 3.0 : 4.5; }

namespace {

QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

QString shortText(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Up to 48 characters stay whole; 49 become 45 and three dots, 48 again.
    if (text.size() > 48) text = text.left(45) + QStringLiteral("...");
    return text;
}

}  // namespace

// The figures change their meaning with the fault: a ratio and its limit for contrast, pixels
// needed and pixels available for a cut, an area in pixels for overlap and hidden text, which
// leave the limit unused.
QString describe(const sFinding& f) {
    QString what;
    switch (f.fault) {
    case eFault::Contrast:
        what = QStringLiteral("contrast %1:1, needs %2:1 (%3)")
                   .arg(f.figure, 0, 'f', 2)
                   .arg(f.limit, 0, 'f', 1)
                   .arg(f.detail);
        break;
    case eFault::Cut:
        // The word "width" is a marker that checkWindow sets for a sideways cut; another detail is
        // printed as it stands. Both places must change together.
        what = f.detail == QStringLiteral("width")
                   ? QStringLiteral("text cut: %1 px wide, room %2 px").arg(f.figure).arg(f.limit)
                   : QStringLiteral("text cut: needs %1 px, room %2 px (%3)").arg(f.figure).arg(f.limit).arg(f.detail);
        break;
    case eFault::Overlap:
        what = QStringLiteral("its room takes in %1 px of the text of %2").arg(f.figure).arg(f.detail);
        break;
    case eFault::Hidden:
        what = QStringLiteral("text hidden: %1 px of it outside the visible part or covered (%2)").arg(f.figure).arg(f.detail);
        break;
    }
    QString where = f.window + QStringLiteral(": ") + f.widget + QStringLiteral(" (") + f.className + QLatin1Char(')');
    if (!f.part.isEmpty()) where += QLatin1Char(' ') + f.part;
    return where + QStringLiteral(" \"") + shortText(f.text) + QStringLiteral("\": ") + what;
}

std::string describeAll(const std::vector<sFinding>& findings) {
    std::ostringstream out;
    for (const sFinding& f : findings) out << describe(f).toStdString() << '\n';
    return out.str();
}

namespace {

// One text a widget draws: where, in the coordinates of the widget it is
// painted on.
struct sPlace {
    QWidget* on = nullptr;     // the widget painting it (a view's viewport, ...)
    QString part;
    QString text;              // as the user sees it (mnemonics resolved)
    QFont font;
    QRect room;                // the room the widget gives it
    QRect placedIn;            // where it is aligned, when not in all its room
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Also puts the text into the overlap check, unless it scrolls.
    bool wraps = false;
    // The text is HTML and goes through layOutRich.
    bool rich = false;
    bool elidesByDesign = false;   // a list's or tree's item: never judged for fit
    bool scrolls = false;      // a view's content: clipped by its viewport on purpose
    bool contrastOnly = false; // only the colours can be judged (a turned title)
    bool fitOnly = false;      // only the fit: its room is not where it is drawn
};

// Drops an ampersand and keeps the character after it: "&Open" becomes "Open" and "A && B" becomes
// "A & B". One at the very end stays.
QString withoutMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

// The lines of a text laid out in its room: their font boxes and the ink
// of their glyphs.
struct sLaidOut {
    QRect box;
    QRect ink;
    // The advance of the longest line, reported as the width a cut text needs.
    int widest = 0;
};

// Where a text is aligned: its own rectangle, else all its room.
QRect placeOf(const sPlace& p) { return p.placedIn.isValid() ? p.placedIn : p.room; }

// Breaks the text into lines, stacks them by line spacing and aligns the block in its place.
// Nothing is shortened to fit: a line too long sticks out of the room, and that is how checkWindow
// finds a cut. The box serves for sampling colours, the ink for judging the fit.
sLaidOut layOutPlain(const sPlace& p) {
    const QRect at = placeOf(p);
    const QFontMetrics fm(p.font);
    QStringList lines;
    QString text = p.text;
    // Qt's forced line break inside a paragraph has to split the text just as a newline does.
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        // An empty paragraph still takes a row and pushes the later lines down.
        if (!p.wraps || paragraph.isEmpty()) {
            lines << paragraph;
            continue;
        }
        QTextLayout layout(paragraph, p.font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // A line must get its width before the next is created, since the width decides where the
        // next one starts. Word wrap leaves a single word wider than the place whole, so it later
        // shows as a cut.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(at.width());
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    sLaidOut out;
    // No leading follows the last line: three lines with a spacing of 18 and a leading of 2 take 3
    // * 18 - 2 = 52 rows.
    const int height = int(lines.size()) * fm.lineSpacing() - fm.leading();
    // Centred unless the alignment says otherwise. A block taller than its place starts above it:
    // 52 rows in 40 give (40 - 52) / 2, so 6 rows above the top.
    int top = at.top() + (at.height() - height) / 2;
    if (p.alignment & Qt::AlignTop) top = at.top();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1; right() below is
    // treated the same way.
    if (p.alignment & Qt::AlignBottom) top = at.bottom() + 1 - height;
    for (int i = 0; i < lines.size(); ++i) {
        // Trailing blanks, such as the space where a line wrapped, show nothing but would shift a
        // centred or right-aligned line and count towards its width.
        QString line = lines[i];
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
        const int advance = fm.horizontalAdvance(line);
        out.widest = std::max(out.widest, advance);
        int x = at.left() + (at.width() - advance) / 2;
        if (p.alignment & Qt::AlignLeft) x = at.left();
        if (p.alignment & Qt::AlignRight) x = at.right() + 1 - advance;
        const int lineTop = top + i * fm.lineSpacing();
        // An empty line gets a box one pixel wide, so its row still belongs to the block.
        out.box |= QRect(x, lineTop, std::max(advance, 1), fm.height());
        if (line.isEmpty()) continue;
        // The tight rectangle is measured from the baseline, with negative rows above it. For a
        // line top of 100 and an ascent of 12, a glyph starting at -9 lands on row 103.
        const QRect tight = fm.tightBoundingRect(line);
        out.ink |= tight.translated(x, lineTop + fm.ascent());
    }
    return out;
}

// Lets QTextDocument lay out the HTML and aligns the resulting size as one block. Unlike
// layOutPlain it knows the outline of the whole text only, not of its glyphs.
sLaidOut layOutRich(const sPlace& p) {
    QTextDocument doc;
    doc.setDefaultFont(p.font);
    // The document's default margin would make the text look larger than its glyphs are.
    doc.setDocumentMargin(0);
    doc.setHtml(p.text);
    if (p.wraps) doc.setTextWidth(placeOf(p).width());
    // For a wrapped text the ideal width is what its lines really use, which is more than the
    // width set when something cannot be broken. Rounding up keeps a fraction of a pixel from
    // being lost.
    const QSize size(int(std::ceil(p.wraps ? doc.idealWidth() : doc.size().width())), int(std::ceil(doc.size().height())));
    sLaidOut out;
    out.widest = size.width();
    // Left-to-right is passed because labelPlaces has already turned the alignment into a visual
    // one; the label's own direction here would mirror it twice.
    out.box = QStyle::alignedRect(Qt::LeftToRight, p.alignment, size, placeOf(p));
    // No glyph reaches the top and bottom of its font box: the ink is taken a
    // pixel inside them.
    out.ink = out.box.adjusted(0, 1, 0, -1);
    return out;
}

// A widget's name for a report: its own, or its class under the nearest
// named ancestor's.
QString nameOf(const QWidget* w) {
    if (!w->objectName().isEmpty()) return w->objectName();
    for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty()) return QStringLiteral("(unnamed, in %1)").arg(up->objectName());
    }
    return QStringLiteral("(unnamed)");
}

// ---- The texts each kind of widget draws --------------------------------

void labelPlaces(QLabel* label, std::vector<sPlace>& out) {
    // A label that shows a picture or a movie, or nothing but blanks, has no text to judge.
    if (!label->pixmap().isNull() || label->movie() || label->text().trimmed().isEmpty()) return;
    sPlace p;
    p.on = label;
    p.font = label->font();
    p.rich = label->textFormat() == Qt::RichText ||
             (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    // QLabel treats an ampersand as a mnemonic only when it has a buddy; otherwise the character
    // is drawn and must stay in the measured text.
    p.text = p.rich || !label->buddy() ? label->text() : withoutMnemonics(label->text());
    p.wraps = label->wordWrap();
    // In a right-to-left layout a leading alignment means the right edge; the layout functions
    // know real sides only.
    p.alignment = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    QRect room = label->contentsRect();
    const int m = label->margin();
    room.adjust(m, m, -m, -m);
    int indent = label->indent();
    // A negative indent means automatic: half the width of an "x" for a framed label, so 3 px when
    // the "x" is 7 px wide, and none without a frame.
    if (indent < 0 && label->frameWidth() > 0) indent = QFontMetrics(p.font).horizontalAdvance(QLatin1Char('x')) / 2;
    // The indent is taken off only at the edges the text is aligned to; a centred text keeps the
    // full room.
    if (indent > 0) {
        if (p.alignment & Qt::AlignLeft) room.setLeft(room.left() + indent);
        if (p.alignment & Qt::AlignRight) room.setRight(room.right() - indent);
        if (p.alignment & Qt::AlignTop) room.setTop(room.top() + indent);
        if (p.alignment & Qt::AlignBottom) room.setBottom(room.bottom() - indent);
    }
    p.room = room;
    // The text of a scroll area (a message box's tall text) is clipped by the
    // area's viewport on purpose.
    if (QWidget* viewport = label->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(viewport->parentWidget());
        // Only a label that is the area's direct content counts: its parent must be the viewport
        // itself. A label deeper inside the content is judged like one in a plain window.
        p.scrolls = area && area->viewport() == viewport;
    }
    out.push_back(p);
}

// Works out the room for the text by kind of button. initStyleOption is protected in Qt's button
// classes, so the option is filled here by hand with the properties that move the text; one left
// out would give a room the button does not really have.
void buttonPlaces(QAbstractButton* button, std::vector<sPlace>& out) {
    if (button->text().trimmed().isEmpty()) return;
    QStyle* style = button->style();
    sPlace p;
    p.on = button;
    p.font = button->font();
    p.text = withoutMnemonics(button->text());
    p.alignment = Qt::AlignCenter;
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    // The icon and a gap of 4 px stand before the text: a 16 px icon takes 20 px off the room, and
    // a button without an icon loses nothing.
    const int iconRoom = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        // The contents rectangle leaves out the indicator, so only the icon still has to be taken
        // off.
        p.room = style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, button);
        p.room.setLeft(p.room.left() + iconRoom);
        p.alignment = QStyle::visualAlignment(button->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter);
    } else if (auto* push = qobject_cast<QPushButton*>(button)) {
        if (push->isFlat()) opt.features |= QStyleOptionButton::Flat;
        if (push->menu()) opt.features |= QStyleOptionButton::HasMenu;
        // A style may keep a margin for the default button's frame, which narrows the contents.
        if (push->isDefault() || push->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
        p.room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        p.room.setLeft(p.room.left() + iconRoom);
        // The menu arrow is drawn at the right end of the contents, where the text must not reach.
        if (push->menu()) p.room.setRight(p.room.right() - style->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, button));
    } else if (auto* tool = qobject_cast<QToolButton*>(button)) {
        Qt::ToolButtonStyle shows = tool->toolButtonStyle();
        // "Follow style" names no arrangement; it has to be resolved before the comparisons below
        // can match.
        if (shows == Qt::ToolButtonFollowStyle) shows = Qt::ToolButtonStyle(style->styleHint(QStyle::SH_ToolButtonStyle));
        // With an icon the text is not drawn at all; an icon-only button that has no icon goes on
        // to be judged by its text.
        if (shows == Qt::ToolButtonIconOnly && !tool->icon().isNull()) return;
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
        p.room = tool->rect().adjusted(frame, frame, -frame, -frame);
        if (!tool->icon().isNull() && shows == Qt::ToolButtonTextBesideIcon) {
            p.room.setLeft(p.room.left() + iconRoom);
            p.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        }
        // Below an icon 24 px high the text's room starts 24 + 3 = 27 px further down.
        if (!tool->icon().isNull() && shows == Qt::ToolButtonTextUnderIcon) {
            p.room.setTop(p.room.top() + tool->iconSize().height() + 3);
        }
    } else if (auto* shadow = qobject_cast<cShadowButton*>(button)) {
        p.room = shadow->faceRect();
    } else {
        // Our own flat buttons (cHyperButton) and any other: centred in the
        // whole button.
        p.room = button->rect();
    }
    out.push_back(p);
}

void groupBoxPlaces(QGroupBox* box, std::vector<sPlace>& out) {
    if (box->title().trimmed().isEmpty()) return;
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = box->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // The style moves the title aside for the check box only if the option names that part.
    if (box->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat()) opt.features |= QStyleOptionFrame::Flat;
    // Only the left, top and height of this rectangle are used. With the label at 9 in a box 200
    // px wide the room is 191 px, so a title is cut only when it would pass the box's edge.
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    sPlace p;
    p.on = box;
    p.part = QStringLiteral("title");
    p.font = box->font();
    p.text = withoutMnemonics(box->title());
    p.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The title starts where the style puts it and may run to the box's edge.
    p.room = QRect(label.left(), label.top(), box->width() - label.left(), label.height());
    out.push_back(p);
}

void tabBarPlaces(QTabBar* bar, std::vector<sPlace>& out) {
    // The style's horizontal space covers both sides of a tab, so half of it goes to each.
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i) || bar->tabText(i).trimmed().isEmpty()) continue;
        const QRect tab = bar->tabRect(i);
        // A tab scrolled out of the bar is reached by its arrows.
        if (!bar->rect().contains(tab)) continue;
        sPlace p;
        p.on = bar;
        p.part = QStringLiteral("tab %1").arg(i);
        p.font = bar->font();
        p.text = withoutMnemonics(bar->tabText(i));
        p.alignment = Qt::AlignCenter;
        // With a space of 24 and a 16 px icon the room loses 12 + 16 + 4 = 32 px on the left and
        // 12 px on the right.
        int room = space / 2;
        if (!bar->tabIcon(i).isNull()) room += bar->iconSize().width() + 4;
        p.room = tab.adjusted(room, 0, -space / 2, 0);
        out.push_back(p);
    }
}

void lineEditPlaces(QLineEdit* edit, std::vector<sPlace>& out) {
    // The text as drawn, so a password field is measured by its masking characters. An empty field
    // is left out, and with it a placeholder.
    const QString text = edit->displayText();
    if (text.isEmpty()) return;
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    // Without a frame the line width must be 0, or the style would take a border off the room that
    // is not there.
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    const QMargins margins = edit->textMargins();
    // Margins set on the widget come off on top of the style's; the label of a line edit's inner
    // padding follows below.
    room = room.marginsRemoved(margins);
    // QLineEdit's own margins around its text.
    room.adjust(2, 1, -2, -1);
    sPlace p;
    p.on = edit;
    p.font = edit->font();
    p.text = text;
    p.alignment = QStyle::visualAlignment(edit->layoutDirection(), edit->alignment());
    // The alignment of a line edit may name a side only; the text then stands in the middle of the
    // height.
    if (!(p.alignment & Qt::AlignVertical_Mask)) p.alignment |= Qt::AlignVCenter;
    p.room = room;
    out.push_back(p);
}

void comboPlaces(QComboBox* combo, std::vector<sPlace>& out) {
    // An editable combo box shows its text in its line edit.
    if (combo->isEditable() || combo->currentText().trimmed().isEmpty()) return;
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = false;
    opt.frame = combo->hasFrame();
    opt.currentText = combo->currentText();
    opt.currentIcon = combo->itemIcon(combo->currentIndex());
    opt.iconSize = combo->iconSize();
    opt.subControls = QStyle::SC_All;
    // The edit field is the box without its frame and arrow. One pixel on each side and the
    // current item's icon with its gap come off below.
    QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    room.adjust(1, 0, -1, 0);
    if (!opt.currentIcon.isNull()) room.setLeft(room.left() + opt.iconSize.width() + 4);
    sPlace p;
    p.on = combo;
    p.font = combo->font();
    p.text = combo->currentText();
    p.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    p.room = room;
    // A box that shortens its text itself (a port's path, say) says so.
    p.elidesByDesign = combo->property("elidesText").toBool();
    out.push_back(p);
}

// Walks the sections in the order shown and turns each position into the model's logical index,
// which the header data and sizes are asked by. The part's name carries the logical index too, so
// a report names the same column after the user has moved it.
void headerPlaces(QHeaderView* header, std::vector<sPlace>& out) {
    QAbstractItemModel* model = header->model();
    if (!model) return;
    QWidget* on = header->viewport();
    const int count = header->count();
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical)) continue;
        const QString text = model->headerData(logical, header->orientation(), Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty()) continue;
        const int at = header->sectionViewportPosition(logical);
        const int size = header->sectionSize(logical);
        if (size <= 0) continue;
        // The position already allows for scrolling, so the section is in the viewport's
        // coordinates; across the header it takes the full height or width.
        const QRect section = header->orientation() == Qt::Horizontal ? QRect(at, 0, size, on->height())
                                                                       : QRect(0, at, on->width(), size);
        // Sections scrolled out of view have no pixels in the picture.
        if (!section.intersects(on->rect())) continue;
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.rect = section;
        opt.section = logical;
        opt.orientation = header->orientation();
        opt.text = text;
        const QVariant align = model->headerData(logical, header->orientation(), Qt::TextAlignmentRole);
        // The model's own alignment comes before the header's default, as the font does below.
        opt.textAlignment = align.isValid() ? Qt::Alignment(align.toInt()) : header->defaultAlignment();
        sPlace p;
        p.on = on;
        p.part = QStringLiteral("header %1").arg(logical);
        const QVariant font = model->headerData(logical, header->orientation(), Qt::FontRole);
        p.font = font.isValid() ? font.value<QFont>() : header->font();
        p.text = text;
        p.alignment = opt.textAlignment;
        p.room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
        // A section half scrolled out at the edge is no fault, so the hidden-text check is left
        // out; the fit in its own room is still judged.
        p.scrolls = true;
        out.push_back(p);
    }
}

// Judges the items directly below the view's root index, as far as they show in the viewport. The
// room comes from the style through an option filled from the model's roles, so a cell's own font,
// alignment, check box and icon all count.
void itemPlaces(QAbstractItemView* view, std::vector<sPlace>& out) {
    QAbstractItemModel* model = view->model();
    if (!model) return;
    QWidget* on = view->viewport();
    const QModelIndex root = view->rootIndex();
    // The limits of 400 rows and 64 columns bound the time spent on a large model; items past them
    // are not looked at.
    const int rows = std::min(model->rowCount(root), 400);
    const int columns = std::min(model->columnCount(root), 64);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = model->index(r, c, root);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty()) continue;
            // An item that is not laid out has an empty rectangle, which intersects nothing and is
            // skipped with those scrolled away.
            const QRect cell = view->visualRect(index);
            if (!cell.intersects(on->rect())) continue;
            QStyleOptionViewItem opt;
            opt.initFrom(view);
            opt.rect = cell;
            opt.index = index;
            opt.text = text;
            opt.features |= QStyleOptionViewItem::HasDisplay;
            const QVariant font = index.data(Qt::FontRole);
            opt.font = font.isValid() ? font.value<QFont>() : view->font();
            opt.fontMetrics = QFontMetrics(opt.font);
            const QVariant align = index.data(Qt::TextAlignmentRole);
            opt.displayAlignment = align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft | Qt::AlignVCenter;
            // Check box and icon must be announced as features, or the style starts the text where
            // they are drawn.
            if (index.data(Qt::CheckStateRole).isValid()) opt.features |= QStyleOptionViewItem::HasCheckIndicator;
            if (!index.data(Qt::DecorationRole).isNull()) {
                opt.features |= QStyleOptionViewItem::HasDecoration;
                // A view with no icon size of its own is reckoned with 16 px.
                opt.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
            }
            QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
            // Qt's common style draws an item's text this much inside its rectangle on both sides:
            // a focus margin of 2 takes 3 px off each.
            const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            room.adjust(margin, 0, -margin, 0);
            sPlace p;
            p.on = on;
            p.part = QStringLiteral("item %1,%2").arg(r).arg(c);
            p.font = opt.font;
            p.text = text;
            p.alignment = opt.displayAlignment;
            p.room = room;
            p.scrolls = true;
            // Lists and trees elide their items by design; a table's cells
            // are values laid out in columns of the program's choice.
            p.elidesByDesign = qobject_cast<QTableView*>(view) == nullptr;
            out.push_back(p);
        }
    }
}

void menuBarPlaces(QMenuBar* bar, std::vector<sPlace>& out) {
    for (QAction* action : bar->actions()) {
        if (!action->isVisible() || action->isSeparator() || action->text().trimmed().isEmpty()) continue;
        const QRect r = bar->actionGeometry(action);
        // An action that does not fit moves to the bar's extension menu and has no place in the
        // bar to judge.
        if (r.isEmpty() || !bar->rect().contains(r)) continue;
        sPlace p;
        p.on = bar;
        p.part = QStringLiteral("menu \"%1\"").arg(withoutMnemonics(action->text()));
        // Attributes set on the action's font win; the rest come from the bar.
        p.font = action->font().resolve(bar->font());
        p.text = withoutMnemonics(action->text());
        p.alignment = Qt::AlignCenter;
        p.room = r;
        out.push_back(p);
    }
}

// The document wraps and scrolls by itself, so its fit is not judged: the whole viewport is
// sampled once for its colours, with the document's default font deciding the contrast needed.
void textEditPlaces(QAbstractScrollArea* area, QTextDocument* doc, std::vector<sPlace>& out) {
    if (!doc || doc->isEmpty()) return;
    sPlace p;
    p.on = area->viewport();
    p.part = QStringLiteral("content");
    p.font = doc->defaultFont();
    p.text = doc->toPlainText();
    p.room = area->viewport()->rect();
    p.contrastOnly = true;
    out.push_back(p);
}

// A chart's data is a picture; its axes' labels and titles are text, judged
// where the chart draws them.
void chartPlaces(cChart* chart, std::vector<sPlace>& out) {
    const cChartAxis* axes[] = {&chart->leftAxis(), &chart->rightAxis(), &chart->bottomAxis()};
    const char* const names[] = {"left", "right", "bottom"};
    for (int i = 0; i < 3; ++i) {
        const cChartAxis& axis = *axes[i];
        if (!axis.isVisible()) continue;
        const QString name = QString::fromLatin1(names[i]);
        if (axis.labelsVisible()) {
            for (double v : axis.labelValues()) {
                const cChart::sTextPlace place = chart->labelPlace(axis, v);
                sPlace p;
                p.on = chart;
                p.part = name + QStringLiteral(" axis label");
                p.font = chart->font();
                p.text = axis.labelText(v);
                p.room = place.room;
                // The rectangle says where the label is aligned, the room how far it may reach. A
                // label wider than its rectangle is therefore no cut while it stays inside the
                // room.
                p.placedIn = place.rect;
                p.alignment = place.alignment;
                out.push_back(p);
            }
        }
        if (axis.title().trimmed().isEmpty()) continue;
        const QRect title = chart->titleRect(axis);
        sPlace p;
        p.on = chart;
        p.part = name + QStringLiteral(" axis title");
        p.font = chart->font();
        p.text = axis.title();
        p.alignment = Qt::AlignCenter;
        if (!axis.isVertical()) {
            p.room = title;
            out.push_back(p);
            continue;
        }
        // Drawn turned: its fit along the axis, its colours where it stands.
        p.room = QRect(0, 0, title.height(), title.width());
        // The title is measured as if it lay flat: a rectangle 20 px wide and 300 high becomes a
        // room of 300 by 20 at the origin. Nothing is drawn there, so this place must stay out of
        // the hidden, overlap and contrast checks.
        p.fitOnly = true;
        out.push_back(p);
        // The same place goes in a second time with the flags swapped: now the rectangle is the
        // real one, but the upright layout would not match the turned glyphs.
        p.fitOnly = false;
        p.contrastOnly = true;
        p.room = title;
        out.push_back(p);
    }
}

// The first cast that matches wins, so a derived class has to stand before its base: QHeaderView
// is a QAbstractItemView and would otherwise be read as a table of items. Parts that are widgets
// of their own, such as the line edit in an editable combo box, are reached by checkWindow's walk
// and not from their parent.
std::vector<sPlace> placesOf(QWidget* w) {
    std::vector<sPlace> out;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        labelPlaces(label, out);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // The scroll arrows of tab bars and the like carry no text.
        buttonPlaces(button, out);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        groupBoxPlaces(box, out);
    } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
        tabBarPlaces(bar, out);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        lineEditPlaces(edit, out);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        comboPlaces(combo, out);
    } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
        headerPlaces(header, out);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        itemPlaces(view, out);
    } else if (auto* menu = qobject_cast<QMenuBar*>(w)) {
        menuBarPlaces(menu, out);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        textEditPlaces(plain, plain->document(), out);
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        textEditPlaces(rich, rich->document(), out);
    } else if (auto* chart = qobject_cast<cChart*>(w)) {
        chartPlaces(chart, out);
    }
    // Everything else draws no text of its own, or is a picture by design
    // (meters, LED rows, shapes, gauges, progress bars, the navigator).
    return out;
}

// The part of a text's glyphs (in the window's coordinates) that widgets
// stacked above the widget, or above one of its parents, paint over: each
// such widget is drawn alone on a clear picture, and what it leaves
// uncleared over the glyphs hides them.
QRect coveredPart(QWidget* w, QWidget* window, const QRect& inkInWindow) {
    QRect covered;
    // Climbs from the widget to the window, because a sibling of a parent can lie over the text
    // just as a sibling of the widget can.
    for (QWidget* level = w; level && level != window; level = level->parentWidget()) {
        QWidget* parent = level->parentWidget();
        if (!parent) break;
        const QObjectList& siblings = parent->children();
        // Qt keeps children in stacking order, so only those after this one are painted over it.
        for (qsizetype i = siblings.indexOf(level) + 1; i < siblings.size(); ++i) {
            auto* above = qobject_cast<QWidget*>(siblings[i]);
            // A child that is a window of its own, such as a dialog, is not part of this window's
            // picture.
            if (!above || above->isWindow() || !above->isVisible()) continue;
            const QRect aboveInWindow(above->mapTo(window, QPoint(0, 0)), above->size());
            const QRect both = aboveInWindow & inkInWindow;
            if (both.isEmpty()) continue;
            QImage alone(above->size(), QImage::Format_ARGB32_Premultiplied);
            alone.fill(Qt::transparent);
            // DrawChildren alone leaves out the window background. With the default flags the
            // ground would be filled as well, and a transparent overlay would seem to cover all
            // that is under it.
            above->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
            const QRect local = both.translated(-aboveInWindow.topLeft());
            QRect painted;
            // Only the part over the glyphs is looked at, in the upper widget's coordinates; a
            // pixel with the slightest alpha counts as painted.
            for (int y = local.top(); y <= local.bottom(); ++y) {
                for (int x = local.left(); x <= local.right(); ++x) {
                    if (qAlpha(alone.pixel(x, y)) > 0) painted |= QRect(x, y, 1, 1);
                }
            }
            // The result is one rectangle around all painted pixels, moved back to the window's
            // coordinates.
            if (!painted.isEmpty()) covered |= painted.translated(aboveInWindow.topLeft());
        }
    }
    return covered;
}

// Where a text was found drawn, in the window's coordinates.
struct sInkPlace {
    // Tells the texts of one widget from those of others; two texts of the same widget are not
    // compared.
    QWidget* widget = nullptr;
    bool wraps = false;
    QRect room;
    QRect ink;
    // A finding with names and text filled in but no fault yet, copied when an overlap is
    // reported.
    sFinding base;
};

// A text that wraps fills its room as it grows longer: another text inside
// that room is run into by a longer sentence, if not by this one.
void overlappingRooms(const std::vector<sInkPlace>& inks, std::vector<sFinding>& findings) {
    // Compares the room of each wrapping text with the ink of the others. The test goes one way,
    // so two wrapping labels that reach into each other give two findings.
    for (const sInkPlace& wrapping : inks) {
        if (!wrapping.wraps) continue;
        for (const sInkPlace& other : inks) {
            if (other.widget == wrapping.widget) continue;
            const QRect both = wrapping.room & other.ink;
            // A touch of one pixel is let pass: 40 by 1 is ignored, 2 by 2 is reported with a
            // figure of 4.
            if (both.width() < 2 || both.height() < 2) continue;
            sFinding f = wrapping.base;
            f.fault = eFault::Overlap;
            f.figure = both.width() * both.height();
            f.detail = QStringLiteral("%1 \"%2\"").arg(other.base.widget, shortText(other.base.text));
            findings.push_back(f);
        }
    }
}

}  // namespace

// Needs a window that is shown: a null or invisible one gives an empty list, which looks the same
// as one without faults. Each text can give several findings, one for each check it fails.
std::vector<sFinding> checkWindow(QWidget* window, const QString& windowName) {
    std::vector<sFinding> findings;
    if (!window || !window->isVisible()) return findings;
    // Painted with its children in device pixels; the fixed format gives drawnColours plain RGB
    // values to count.
    QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = picture.devicePixelRatio();
    auto toPicture = [&](QWidget* on, const QRect& r) {
        const QPoint topLeft = on->mapTo(window, r.topLeft());
        // Widget coordinates are logical, the picture's are not. At a ratio of 1.5 a rectangle of
        // 100 by 20 at 10,4 becomes 150 by 30 at 15,6.
        return QRect(QPointF(topLeft * ratio).toPoint(), QSizeF(r.size() * ratio).toSize());
    };

    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren leaves out the window itself, which may draw text too.
    widgets.prepend(window);
    std::vector<sInkPlace> inks;
    for (QWidget* w : widgets) {
        // Dialogs and popups that are children of this window have another window() and do not
        // show in the picture; they need a call of their own.
        if (w->window() != window || !w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
        for (const sPlace& p : placesOf(w)) {
            // In the coordinates of the painting widget, like the place's rectangles, and already
            // clipped by the parents.
            const QRegion visible = p.on->visibleRegion();
            if (visible.isEmpty()) continue;
            sFinding base;
            base.window = windowName;
            base.widget = nameOf(w);
            base.className = QString::fromLatin1(w->metaObject()->className());
            base.part = p.part;
            // The report shows the words of a rich text without its tags.
            base.text = p.rich ? QTextDocumentFragment::fromHtml(p.text).toPlainText() : p.text;

            QRect box = p.room;
            QRect ink = p.room;
            if (!p.contrastOnly) {
                const sLaidOut laid = p.rich ? layOutRich(p) : layOutPlain(p);
                box = laid.box;
                // Text without ink of its own falls back to the font box.
                ink = laid.ink.isValid() ? laid.ink : laid.box;
                bool cut = false;
                if (!p.elidesByDesign) {
                    // One pixel of tolerance on each side: a room from 0 to 99 accepts ink from -1
                    // to 100.
                    const QRect room = p.room.adjusted(-1, -1, 1, 1);
                    cut = !room.contains(ink);
                    // The width comes first: a text that fails in both directions is reported
                    // once, as too wide.
                    if (ink.left() < room.left() || ink.right() > room.right()) {
                        sFinding f = base;
                        f.fault = eFault::Cut;
                        f.figure = laid.widest;
                        f.limit = p.room.width();
                        f.detail = QStringLiteral("width");
                        findings.push_back(f);
                    } else if (ink.top() < room.top() || ink.bottom() > room.bottom()) {
                        // The height the glyphs need from where they are put.
                        sFinding f = base;
                        f.fault = eFault::Cut;
                        // The span from the higher top to the lower bottom of ink and room. Ink on
                        // rows 3 to 24 in a room of rows 0 to 19 needs 24 - 0 + 1 = 25 px, with 20
                        // there.
                        f.figure = std::max(ink.bottom(), p.room.bottom()) - std::min(ink.top(), p.room.top()) + 1;
                        f.limit = p.room.height();
                        f.detail = QStringLiteral("height: glyphs from row %1 to %2, room rows %3 to %4")
                                       .arg(ink.top())
                                       .arg(ink.bottom())
                                       .arg(p.room.top())
                                       .arg(p.room.bottom());
                        findings.push_back(f);
                    }
                }
                // Scrolled content is clipped on purpose, and a room that serves for the fit only
                // is not where the text stands.
                if (!p.scrolls && !p.fitOnly) {
                    // Drawn, but outside what the parents show, or under a
                    // widget stacked on top.
                    const QRect drawn = ink & p.on->rect();
                    // coveredPart works in the window's coordinates, so the ink goes there and its
                    // answer is moved back two lines below.
                    const QRect covered = coveredPart(p.on, window, QRect(p.on->mapTo(window, drawn.topLeft()), drawn.size()));
                    QRegion hidden = QRegion(drawn).subtracted(visible);
                    if (!covered.isEmpty()) hidden |= covered.translated(-p.on->mapTo(window, QPoint(0, 0)));
                    // Beyond the widget that paints it, in a room it was given
                    // there (a chart's label at the chart's edge); a text
                    // shortened on purpose is laid out here at its full length.
                    if (!cut && !p.elidesByDesign) hidden |= QRegion(ink).subtracted(QRegion(p.on->rect()));
                    const QRect h = hidden.boundingRect();
                    // A strip one pixel wide or high is ignored, as in the overlap check. The
                    // figure is the area of the bounding rectangle.
                    if (h.width() >= 2 && h.height() >= 2) {
                        sFinding f = base;
                        f.fault = eFault::Hidden;
                        f.figure = h.width() * h.height();
                        f.detail = QStringLiteral("%1x%2 px at %3,%4 of the widget")
                                       .arg(h.width())
                                       .arg(h.height())
                                       .arg(h.x())
                                       .arg(h.y());
                        findings.push_back(f);
                    }
                }
            }
            // The ink and colours of such a place would be taken from a spot where the text is not
            // drawn.
            if (p.fitOnly) continue;
            const QPoint onInWindow = p.on->mapTo(window, QPoint(0, 0));
            const QRect shown = visible.boundingRect();
            // Room and ink are clipped to what shows, so texts out of sight run into nothing. A
            // wrapping text in a scroll area does not count as one that fills its room, since the
            // area scrolls when it grows.
            inks.push_back({w, p.wraps && !p.scrolls, (p.room & shown).translated(onInWindow),
                            (ink & shown).translated(onInWindow), base});
            // The text's lines with a little of the background around them,
            // as far as they are visible.
            QRect area = (p.contrastOnly ? p.room : box.adjusted(-2, -1, 2, 1)) & p.on->rect();
            area &= visible.boundingRect();
            if (area.isEmpty()) continue;
            // The colours come from the picture and not from the palette, so style sheets,
            // disabled states and whatever lies behind the text are all included.
            const sDrawnColours colours = drawnColours(picture, toPicture(p.on, area));
            // QFontInfo gives the pixel size of the font really used, also where the font was set
            // in points and QFont::pixelSize() would be -1.
            const QFontInfo info(p.font);
            const double needed = neededContrast(info.pixelSize(), p.font.bold());
            if (colours.contrast < needed) {
                sFinding f = base;
                f.fault = eFault::Contrast;
                f.figure = colours.contrast;
                f.limit = needed;
                f.detail = QStringLiteral("text %1 on %2, %3 px%4")
                               .arg(hex(colours.text), hex(colours.background))
                               .arg(info.pixelSize())
                               .arg(p.font.bold() ? QStringLiteral(" bold") : QString());
                findings.push_back(f);
            }
        }
    }
    // Must follow the loop: a wrapping text may be run into by one from a widget visited later.
    overlappingRooms(inks, findings);
    return findings;
}

}  // namespace readability
