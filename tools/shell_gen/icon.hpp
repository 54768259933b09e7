// The application icon, drawn here so that the window icon and the page's
// favicon are one picture by construction: a white line glyph on a teal
// square with rounded corners, transparent outside the square.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::gen {

struct Picture {
  uint32_t width = 0, height = 0;
  std::string rgba;  // straight (not premultiplied) 8-bit RGBA, rows top down
};

Picture draw_icon(uint32_t size);

// The picture as a PNG file (8-bit RGBA, not interlaced).
std::string encode_png(const Picture& picture);

// The picture of a PNG file of the form encode_png writes (8-bit RGBA, not
// interlaced, rows unfiltered); none for any other file.
std::optional<Picture> decode_png(std::string_view png);

}  // namespace vantrel::gen
