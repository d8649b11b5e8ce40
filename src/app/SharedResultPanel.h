#pragma once

#include "translate/region/RegionResultPanel.h"

namespace mivora {

// The result panel's one shared instance, as the seam the translation features write through.
RegionResultPanel& sharedResultPanel();

}  // namespace mivora
