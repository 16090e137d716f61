#pragma once

#include "framework/Ds_element_version.h"
#include "framework/Ds_element_versions.h"

// The one firmware-version window of a leaf of the controller's tree.
inline cElementVersions tarvosWindow(unsigned lowest, unsigned highest = versionOpenEnd) {
    return cElementVersions(cElementVersion(lowest, highest));
}
