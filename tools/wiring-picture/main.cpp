// Draws the wiring picture of the installation: the controller, its
// harness to the gas injector rail, the sensors, the reducer, the tank's
// level sensor and the console, labelled with the program's terms, and
// writes it as a JPEG (about 2400 x 1600, so that it scrolls on 1024 x 768).

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "platform/base/Msw_program_usage.h"

namespace {

const char kUsage[] =
    "usage: wiring-picture OUTPUT.jpg\n"
    "  Draws the wiring picture of the installation (shipped as app/data/schTARVO.jpg) and writes it\n"
    "  to OUTPUT.jpg as a JPEG.\n";

// The boxes and wires in main are placed in pixels of this canvas; another size does not scale
// them.
constexpr int width = 2400;
constexpr int height = 1600;

// The texts are plain pointers to string literals, read as UTF-8 when drawn; the struct does not
// own them.
struct sBox {
    QRect rect;
    const char* title;
    const char* note;
};

// Pen, brush and fonts stay set on the painter afterwards, so whatever is drawn next has to choose
// its own.
void drawBox(QPainter& p, const sBox& b, const QColor& fill) {
    p.setPen(QPen(Qt::black, 4));
    p.setBrush(fill);
    p.drawRoundedRect(b.rect, 18, 18);
    QFont title(QStringLiteral("DejaVu Sans"), 30, QFont::Bold);
    p.setFont(title);
    p.drawText(b.rect.adjusted(10, 14, -10, -10), Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(b.title));
    QFont note(QStringLiteral("DejaVu Sans"), 20);
    p.setFont(note);
    // The note starts 70 pixels below the top edge to clear the title, which therefore has to fit
    // on one line. The note itself wraps at the width of the box less 14 pixels on each side.
    p.drawText(b.rect.adjusted(14, 70, -14, -10), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromUtf8(b.note));
}

// Needs at least two points: the first starts the path, and the label is placed from a pair of
// them.
void wire(QPainter& p, const std::vector<QPoint>& points, const QColor& colour, const char* label) {
    p.setPen(QPen(colour, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath also fills, and treats an open path as closed for that. With the brush left by
    // drawBox a bent wire would become a coloured patch.
    p.setBrush(Qt::NoBrush);
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    p.drawPath(path);
    p.setPen(Qt::black);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 18));
    // The middle of the middle segment. The four points of the "injectors 1-8" wire give (1700,
    // 640) and (1700, 570), so mid is (1700, 605) and the text starts at (1712, 593), clear of the
    // line.
    const QPoint mid = (points[points.size() / 2 - 1] + points[points.size() / 2]) / 2;
    p.drawText(mid + QPoint(12, -12), QString::fromUtf8(label));
}

// Expects an image of three bytes a pixel in the order red, green, blue. False means that the file
// could not be opened or closed; on a fatal error inside libjpeg its standard handler prints a
// message and ends the program.
bool writeJpeg(const QImage& image, const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Has to follow the colour space, from which it derives its defaults, and come before the
    // quality, which it would otherwise reset.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines moves next_scanline on. Asking the image for each row allows for
    // padding between rows; the cast is there because libjpeg takes a pointer to non-const data.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Closing writes out what is still buffered, so a full disk may show up here first.
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (answerUsage(argc, argv, kUsage)) return 0;
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Qt picks its platform when the application object is made, so this has to come before it.
    // Offscreen needs no display; a value already set by the user is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // The pixel format is the one writeJpeg passes on row by row without converting.
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 44, QFont::Bold));
    p.drawText(QRect(0, 30, width, 80), Qt::AlignHCenter, QStringLiteral("TARVOS - wiring of a sequential gas installation"));

    const sBox controller{QRect(950, 560, 500, 420), "Controller",
                          "TARVOS\nserial link, power, sensors, injector drivers"};
    drawBox(p, controller, QColor(220, 232, 255));

    const sBox rail{QRect(1900, 420, 420, 300), "Gas injector rail", "injectors 1 ... 8\nenable masks on gas / on petrol"};
    const sBox petrolEcu{QRect(1900, 900, 420, 300), "Petrol controller", "petrol injector signals\ncut and emulated on gas"};
    const sBox reducer{QRect(120, 300, 420, 260), "Reducer", "temperature sensor\ngas pressure (pgNom)"};
    const sBox railSensors{QRect(120, 660, 420, 260), "Rail sensors", "gas temperature\ngas pressure / manifold"};
    const sBox tank{QRect(120, 1020, 420, 260), "Tank", "gas level sensor\nreserve volume"};
    const sBox console{QRect(950, 1200, 500, 260), "Console", "Gas / Petrol switch\nfive level LEDs, buzzer"};
    const sBox engine{QRect(950, 180, 500, 240), "Engine", "rpm signal, lambda probe\nthrottle position"};
    const sBox pc{QRect(1900, 1300, 420, 220), "Workshop PC", "Karsolin\nserial port"};
    const QColor boxFill(245, 245, 235);
    for (const sBox& b : {rail, petrolEcu, reducer, railSensors, tank, console, engine, pc}) drawBox(p, b, boxFill);

    const QColor red(200, 30, 30), blue(30, 70, 200), green(20, 140, 40), brown(140, 90, 20), grey(90, 90, 90);
    // The ends are worked out from the boxes by hand: 1450 is the controller's right edge (950 +
    // 500), 1900 the rail's left edge and 570 its middle (420 + 300 / 2). A box that moves needs
    // its wires moved too.
    wire(p, {{1450, 640}, {1700, 640}, {1700, 570}, {1900, 570}}, red, "injectors 1-8");
    wire(p, {{1450, 860}, {1700, 860}, {1700, 1050}, {1900, 1050}}, blue, "petrol injectors");
    wire(p, {{950, 640}, {760, 640}, {760, 430}, {540, 430}}, green, "reducer temperature");
    wire(p, {{950, 780}, {540, 780}}, brown, "rail temperature / pressure");
    wire(p, {{950, 920}, {760, 920}, {760, 1150}, {540, 1150}}, green, "gas level");
    wire(p, {{1200, 980}, {1200, 1200}}, grey, "console cable");
    wire(p, {{1200, 560}, {1200, 420}}, brown, "rpm, lambda, TPS");
    wire(p, {{1450, 940}, {1620, 940}, {1620, 1410}, {1900, 1410}}, grey, "diagnostic link");

    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
    p.drawText(QRect(60, 1500, 1700, 60), Qt::AlignLeft,
               QStringLiteral("An overview of the connections: see the installation manual for the pin assignment."));
    // Painting has to be finished before the pixels are read for the file.
    p.end();
    if (!writeJpeg(image, argv[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
