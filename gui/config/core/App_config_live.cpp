/*
 * Gathers the values for one refresh of the configuration window from the tree. The rpm ring, the
 * LED states and the blink count belong to the caller and carry over between calls. No lock is
 * taken here.
 */
#include "gui/config/core/App_config_live.h"

#include "device/Dev_tarvos.h"
#include "gui/config/core/App_config_view.h"
#include "platform/base/Msw_number_text.h"

// Overwrites the oldest of the readings, then averages with integer division: 900, 930 and 961
// give 930.
std::int32_t cRpmPreview::add(std::int32_t rpm) {
    position_ = (position_ + 1) % static_cast<int>(ring_.size());
    ring_[static_cast<std::size_t>(position_)] = rpm;
    return (ring_[0] + ring_[1] + ring_[2]) / 3;
}

sConfigLive configurationLive(const cDevTarvos& t, cRpmPreview& rpm, sConsoleLeds& leds, std::int32_t& blinkCount) {
    sConfigLive live;
    // Every call moves the ring on, so add the reading once per refresh.
    const std::int32_t mean = rpm.add(*t.display.rpm.constValue());
    live.rpmText = formatFloatPattern(mean, "000", ".");
    // Older controllers have no raw reading: the tree's value would be
    // whatever it last held, possibly another controller's.
    const unsigned fw = *t.controller.softwareVer.constValue();
    live.rawGasLevelText = fw >= config_firmware::rawGasLevel
                               ? std::to_string(*t.config.gasLevelSensor.rawGasLevel.constValue())
                               : noRawGasLevelText;
    updateConsoleLeds(leds, blinkCount, t);
    live.displayFilterOn = displayFilterOn(*t.config.gasLevelSensor.calibStep.constValue());
    return live;
}
