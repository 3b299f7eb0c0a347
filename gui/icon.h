// The program icon, drawn in code so it needs no image plugin: the same design as the
// installed tessel.svg (a tile of four squares crossed by a telemetry wave).
#pragma once

#include <QIcon>

namespace tessel::gui {

QIcon TesselIcon();

}  // namespace tessel::gui
