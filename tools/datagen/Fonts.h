#pragma once

#include <string>

// The colour fonts and their palettes. Glyph pixels are palette indexes that encode a vertical
// gradient step and the anti-aliasing between outline and fill, so every palette written here
// recolours every font:
//   0            transparent (glyph background)
//   1 + 8g + a   gradient step g (0 top .. 15 bottom), a = 0 outline .. 7 fill
//   129 + g      drop shadow, gradient step g
//   255          the border of the grabber grid
namespace fonts
{

// Writes widget.pcx, main.pcx, message.pcx (8-bit grids of characters 32..126) and the palette
// pictures pal_widget.pcx, pal_normal.pcx, pal_alert.pcx, pal_heading.pcx, pal_spare.pcx.
bool writeAll(const std::string &dir);

} // namespace fonts
