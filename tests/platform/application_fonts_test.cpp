// The fonts the windows name resolve to the metric-compatible stand-ins on
// every machine, whatever other sans fonts it has: texts laid out for the
// designed widths keep them.

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>

#include <gtest/gtest.h>

#include "test_application.h"

namespace {

TEST(ApplicationFonts, TheDesignedFamiliesTakeTheirMetricCompatibleStandIns) {
    testApplication();
    const struct {
        const char* named;
        const char* shown;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"Arial Unicode MS", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"Courier New", "Liberation Mono"},
    };
    for (const auto& c : cases) {
        QFont font{QString::fromLatin1(c.named)};
        font.setPixelSize(15);
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.shown)) << c.named;
    }
    // The designed width: ten digits of 15 px Arial take 83 px (0.556 em
    // each); a wider substitute takes 95 and more.
    QFont arial{QStringLiteral("Arial")};
    arial.setPixelSize(15);
    EXPECT_LE(QFontMetrics(arial).horizontalAdvance(QStringLiteral("0123456789")), 84);
}

}  // namespace
