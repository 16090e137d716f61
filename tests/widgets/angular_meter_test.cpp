#include <gtest/gtest.h>

#include "widget_test_app.h"
#include "widgets/Wg_angular_meter.h"
#include "named_colors.h"

namespace {

struct ZoneCase {
    int before1, before2;  // zones the meter showed before
    int percent1, percent2;  // requested together
    int want1, want2;
};

class ZonesTogether : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ZonesTogether, ResultDependsOnlyOnTheRequest) {
    widgetTestApp();
    const ZoneCase c = GetParam();
    cAngularMeter meter;
    meter.setZones(c.before1, c.before2);
    meter.setZones(c.percent1, c.percent2);
    EXPECT_EQ(meter.percent1(), c.want1);
    EXPECT_EQ(meter.percent2(), c.want2);
    EXPECT_LE(meter.percent1() + meter.percent2(), 100);
}

INSTANTIATE_TEST_SUITE_P(AngularMeter, ZonesTogether,
                         ::testing::Values(
                             // rpm 1700 with no cut-off after rpm 2500 with no cut-off: 31/69 either way
                             ZoneCase{21, 79, 31, 69, 31, 69}, ZoneCase{0, 0, 31, 69, 31, 69},
                             // a cut-off below the switch-on speed leaves zone 2 empty
                             ZoneCase{21, 60, 40, 0, 40, 0},
                             // out of range on both sides
                             ZoneCase{50, 50, -5, 120, 0, 100}, ZoneCase{0, 100, 130, 10, 100, 0},
                             // a sum above 100 is cut back in zone 2
                             ZoneCase{10, 10, 53, 60, 53, 47}));

TEST(AngularMeter, OneZoneAtATimeKeepsTheSumWithinHundred) {
    widgetTestApp();
    cAngularMeter meter;
    meter.setPercent1(21);
    meter.setPercent2(79);
    // Raising zone 1 first is cut back by the old zone 2: the order matters.
    meter.setPercent1(31);
    EXPECT_EQ(meter.percent1(), 21);
    meter.setPercent2(69);
    EXPECT_EQ(meter.percent2(), 69);
    // The same request set together gives the wanted zones at once.
    meter.setPercent2(79);
    meter.setZones(31, 69);
    EXPECT_EQ(meter.percent1(), 31);
    EXPECT_EQ(meter.percent2(), 69);
    meter.setPercent2(-3);
    EXPECT_EQ(meter.percent2(), 0);
    meter.setPercent1(250);
    EXPECT_EQ(meter.percent1(), 100);
}

TEST(AngularMeter, ZoneColoursStandAtTheirAngles) {
    widgetTestApp();
    cAngularMeter meter;
    meter.resize(240, 240);
    meter.setMaxValue(8);
    meter.setColorZone1(kAqua);
    meter.setColorZone2(kBlue);
    meter.setColorZone3(kRed);
    meter.setZones(21, 60);  // aqua to 21 %, blue to 81 %, red beyond
    meter.setPosition(0);
    const QImage image = renderWidget(meter);

    struct Probe {
        double fraction;
        QColor colour;
    } probes[] = {{0.05, kAqua}, {0.18, kAqua}, {0.25, kBlue}, {0.5, kBlue}, {0.78, kBlue},
                  {0.84, kRed}, {0.97, kRed}};
    for (const Probe& probe : probes) {
        EXPECT_EQ(meter.zoneAt(probe.fraction), probe.colour == kAqua ? 1 : probe.colour == kBlue ? 2 : 3);
        EXPECT_EQ(pixelAt(image, meter.zonePoint(probe.fraction)), probe.colour) << probe.fraction;
    }
}

TEST(AngularMeter, NoZoneThreeWhenTheZonesFillTheArc) {
    widgetTestApp();
    cAngularMeter meter;
    meter.resize(200, 200);
    meter.setColorZone1(kAqua);
    meter.setColorZone2(kBlue);
    meter.setColorZone3(kRed);
    meter.setZones(29, 71);
    const QImage image = renderWidget(meter);
    EXPECT_EQ(pixelAt(image, meter.zonePoint(0.985)), kBlue);
    EXPECT_EQ(pixelAt(image, meter.zonePoint(0.27)), kAqua);
}

TEST(AngularMeter, NeedlePointsAtThePosition) {
    widgetTestApp();
    cAngularMeter meter;
    meter.resize(240, 240);
    meter.setMaxValue(3);
    meter.setNeedleColor(QColor(255, 255, 0));
    meter.setZones(0, 0);
    meter.setColorZone3(kRed);
    meter.setPosition(1.5);  // half way: straight up
    QImage image = renderWidget(meter);
    EXPECT_EQ(pixelAt(image, meter.zonePoint(0.5)), QColor(255, 255, 0));
    EXPECT_EQ(pixelAt(image, meter.zonePoint(0.25)), kRed);

    // Beyond the scale the needle rests at its end.
    meter.setPosition(10);
    image = renderWidget(meter);
    EXPECT_DOUBLE_EQ(meter.fractionOf(10), 1.0);
    EXPECT_EQ(pixelAt(image, meter.zonePoint(0.5)), kRed);
    EXPECT_EQ(pixelAt(image, meter.arcPoint(1.0, meter.outerRadius() * 0.4)), QColor(255, 255, 0));
}

TEST(AngularMeter, ScaleLabelsUseTheUsersDecimalSeparator) {
    widgetTestApp();
    const QLocale before;
    cAngularMeter meter;
    meter.setMaxValue(3);
    meter.setTicks(5);
    meter.setScaleDecimals(1);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(meter.scaleLabel(0), QStringLiteral("0.0"));
    EXPECT_EQ(meter.scaleLabel(1), QStringLiteral("0.6"));
    EXPECT_EQ(meter.scaleLabel(5), QStringLiteral("3.0"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(meter.scaleLabel(2), QStringLiteral("1,2"));
    // Whole numbers without decimals and without thousands groups.
    meter.setMaxValue(8000);
    meter.setScaleDecimals(0);
    meter.setTicks(8);
    EXPECT_EQ(meter.scaleLabel(3), QStringLiteral("3000"));
    QLocale::setDefault(before);
}

}  // namespace
