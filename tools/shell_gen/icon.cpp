/*
 * Draws the application icon and converts it to and from PNG. draw_icon supersamples each pixel on
 * an 8 by 8 grid: samples inside a rounded square count as white if they lie near a glyph stroke
 * and teal otherwise, the colour is their mean and the alpha is the fraction covered. encode_png
 * writes one IDAT chunk of unfiltered rows, zlib-compressed at level 9. decode_png accepts only
 * that form, so two pictures can be compared byte for byte.
 */
#include "icon.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "gen_error.hpp"

namespace vantrel::gen {
namespace {

// A position in the icon's 16-unit grid, not in pixels.
struct Point {
  double x, y;
};

// The logo glyph on its 16-unit grid: a bowl and three strokes.
constexpr Point kBowl[] = {
    {3, 9.5}, {13, 9.5}, {11.8, 13.5}, {4.2, 13.5}, {3, 9.5}};
constexpr Point kMast[] = {{8, 9.5}, {8, 2.5}};
constexpr Point kLeft[] = {{5.5, 9.5}, {6.5, 6.5}};
constexpr Point kRight[] = {{10.5, 9.5}, {9.5, 6.5}};
constexpr double kStroke = 1.5;  // grid units, round caps and joins

constexpr uint8_t kTeal[3] = {0x0f, 0x6f, 0x5c};
constexpr uint8_t kWhite[3] = {0xff, 0xff, 0xff};

// Projects p onto the line through a and b, clamps the projection to the segment and measures to
// that point, so ends are measured as round caps. Example: p=(8,0), a=(8,9.5), b=(8,2.5) gives
// t=66.5/49, clamped to 1, so the distance is 2.5 to (8,2.5). A zero-length segment measures to a.
double segment_distance(Point p, Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len2 = dx * dx + dy * dy;
  double t = len2 == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

template <size_t N>
bool on_stroke(Point p, const Point (&line)[N]) {
  for (size_t i = 0; i + 1 < N; ++i) {
    if (segment_distance(p, line[i], line[i + 1]) <= kStroke / 2) return true;
  }
  return false;
}

// Inside the rounded square [0, 16] x [0, 16] (grid units) with radius r.
bool in_square(Point p, double inset, double r) {
  // Clamps p into the square shrunk by r and tests whether p lies within r of that clamped point.
  // Interior points clamp to themselves, while corner points are measured to the corner circle's
  // centre. Example: inset 0.5 and r 3.5 give centres in [4,12], so p=(1,1) is about 4.24 from
  // (4,4) and lies outside.
  double lo = inset, hi = 16 - inset;
  if (p.x < lo || p.x > hi || p.y < lo || p.y > hi) return false;
  double cx = std::clamp(p.x, lo + r, hi - r);
  double cy = std::clamp(p.y, lo + r, hi - r);
  return std::hypot(p.x - cx, p.y - cy) <= r;
}

// Big-endian, as PNG stores every integer.
void put_u32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
}

// Reads big-endian; the caller must ensure four bytes exist at `at`.
uint32_t get_u32(std::string_view in, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | uint8_t(in[at + i]);
  return v;
}

// The length counts only the data, while the CRC covers the type and the data. Only the first 4
// characters of type are used.
void put_chunk(std::string& out, const char type[5], const std::string& data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                         static_cast<uInt>(body.size()))));
}

}  // namespace

Picture draw_icon(uint32_t size) {
  // The square fills the picture but for a half-unit margin; the glyph is
  // scaled to 3/4 of the square's grid around its centre.
  constexpr int kSamples = 8;  // per axis, per pixel
  constexpr double kGlyphScale = 0.75;
  Picture picture{size, size, std::string(size_t(size) * size * 4, '\0')};
  // Grid units per pixel; a 32-pixel icon gives 0.5.
  double unit = 16.0 / size;
  for (uint32_t py = 0; py < size; ++py) {
    for (uint32_t px = 0; px < size; ++px) {
      int opaque = 0;
      double sum[3] = {0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Sample centres sit at (sx+0.5)/8 inside the pixel, evenly spread and never on its
          // edges.
          Point p{(px + (sx + 0.5) / kSamples) * unit,
                  (py + (sy + 0.5) / kSamples) * unit};
          if (!in_square(p, 0.5, 3.5)) continue;
          // Maps the sample outward from the centre by 1/0.75 into the glyph's own grid, which
          // draws the glyph, strokes included, at three quarters size.
          Point g{8 + (p.x - 8) / kGlyphScale, 8 + (p.y - 8) / kGlyphScale};
          bool glyph = on_stroke(g, kBowl) || on_stroke(g, kMast) ||
                       on_stroke(g, kLeft) || on_stroke(g, kRight);
          const uint8_t* color = glyph ? kWhite : kTeal;
          for (int c = 0; c < 3; ++c) sum[c] += color[c];
          ++opaque;
        }
      }
      char* out = &picture.rgba[(size_t(py) * size + px) * 4];
      // Pixels with no covered sample keep the zeros from initialisation and stay fully
      // transparent.
      if (opaque == 0) continue;
      // The colour averages only the covered samples (straight alpha), so edge pixels stay teal
      // instead of fading toward black.
      for (int c = 0; c < 3; ++c) {
        out[c] = char(static_cast<uint8_t>(std::lround(sum[c] / opaque)));
      }
      // Alpha is the coverage out of 64 samples; 32 covered gives lround(127.5) = 128.
      out[3] = char(static_cast<uint8_t>(
          std::lround(255.0 * opaque / (kSamples * kSamples))));
    }
  }
  return picture;
}

std::string encode_png(const Picture& picture) {
  std::string raw;
  size_t row = size_t(picture.width) * 4;
  for (uint32_t y = 0; y < picture.height; ++y) {
    // Each PNG row starts with its filter-type byte.
    raw += '\0';  // filter type None
    raw.append(picture.rgba, y * row, row);
  }
  // compressBound is the worst-case size; compress2 writes the real size back into packed_size.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK) {
    fail("cannot compress the icon");
  }
  packed.resize(packed_size);

  std::string header;
  put_u32(header, picture.width);
  put_u32(header, picture.height);
  // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace all 0.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return png;
}

std::optional<Picture> decode_png(std::string_view png) {
  constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (!png.starts_with(kSignature)) return std::nullopt;
  Picture picture;
  std::string packed;
  bool header = false, end = false;
  // Walks chunks until IEND. A file that ends before IEND runs out of bytes and returns none.
  for (size_t at = kSignature.size(); !end;) {
    // Length, type, data and CRC; the CRC is not checked, since a damaged
    // file cannot decode to the same pixels anyway.
    if (png.size() - at < 12) return std::nullopt;
    uint32_t length = get_u32(png, at);
    if (png.size() - at - 12 < length) return std::nullopt;
    std::string_view type = png.substr(at + 4, 4);
    std::string_view data = png.substr(at + 8, length);
    at += 12 + size_t(length);
    if (type == "IHDR") {
      // Only the exact 13-byte header encode_png writes is accepted.
      if (length != 13 ||
          data.substr(8) != std::string_view("\x08\x06\0\0\0", 5)) {
        return std::nullopt;
      }
      picture.width = get_u32(data, 0);
      picture.height = get_u32(data, 4);
      // Caps each side at 4096, which bounds the raw buffer at about 67 MB ((4096*4+1)*4096).
      header = picture.width > 0 && picture.height > 0 &&
               picture.width <= 4096 && picture.height <= 4096;
      if (!header) return std::nullopt;
    } else if (type == "IDAT") {
      // IDAT chunks concatenate into one zlib stream; other chunk types are skipped.
      packed += data;
    } else if (type == "IEND") {
      end = true;
    }
  }
  // No IHDR before IEND means there is no picture.
  if (!header) return std::nullopt;
  size_t row = size_t(picture.width) * 4;
  // The exact size the rows need. A stream that inflates to more fails inside uncompress, and one
  // that inflates to less fails the size check.
  std::string raw((row + 1) * picture.height, '\0');
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size,
                 reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      raw_size != raw.size()) {
    return std::nullopt;
  }
  for (uint32_t y = 0; y < picture.height; ++y) {
    size_t start = y * (row + 1);
    // Only filter type 0 is accepted, since nothing here undoes the other filters.
    if (raw[start] != '\0') return std::nullopt;  // a filtered row
    picture.rgba.append(raw, start + 1, row);
  }
  return picture;
}

}  // namespace vantrel::gen
