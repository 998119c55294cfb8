// make_icon: draws the program icon, a 48x48 8-bit RGB PNG, from the title
// font strip: the strip's capital D, each pixel doubled, centred on the
// demo's dark blue inside a two-pixel border in the gradient bars' two
// colours. The glyph is added to the blue as the demo adds its quads, so
// its black background vanishes. The output depends only on the strip, so
// the committed icon can be remade on purpose; the build never runs this.
//
//   make_icon FONT_STRIP.png OUTPUT.png
//
// Exit status 0; 1 when the strip cannot be read or has no D, or the icon
// cannot be written (nothing is left behind then); 2 on a usage error.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 48;        // pixels, the icon is square
constexpr int kCell = 40;        // the strip's glyph cells, from code 32
constexpr int kFirstCode = 32;
constexpr int kScale = 2;        // each glyph pixel becomes 2x2
constexpr unsigned char kBackground[3] = {0x00, 0x00, 0x33};  // the demo's dark blue
constexpr unsigned char kOuterBorder[3] = {0x7E, 0x18, 0x5A};  // the bars' violet
constexpr unsigned char kInnerBorder[3] = {0x00, 0x00, 0xFF};  // the bars' blue

struct Image {
  png_uint_32 width = 0, height = 0;
  std::vector<unsigned char> rgb;  // row after row, 3 bytes a pixel
  const unsigned char* At(png_uint_32 x, png_uint_32 y) const { return &rgb[3 * (y * width + x)]; }
};

bool ReadRgb(const char* path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return false;
  png.format = PNG_FORMAT_RGB;
  image.width = png.width;
  image.height = png.height;
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return false;
  return true;
}

// Writes through a temporary file renamed on success.
bool WriteRgb(const std::string& path, const Image& image) {
  const std::string temporary = path + ".tmp";
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, temporary.c_str(), 0, image.rgb.data(), 0, nullptr)) {
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon FONT_STRIP.png OUTPUT.png\n");
    return 2;
  }
  Image strip;
  if (!ReadRgb(argv[1], strip)) {
    std::fprintf(stderr, "make_icon: %s: not a readable PNG\n", argv[1]);
    return 1;
  }
  // The ink of the D's cell: its bounding box of pixels that are not black.
  const png_uint_32 cell = ('D' - kFirstCode) * kCell;
  png_uint_32 left = kCell, right = 0, top = strip.height, bottom = 0;
  for (png_uint_32 y = 0; y < strip.height; ++y) {
    for (png_uint_32 x = 0; x < kCell && cell + x < strip.width; ++x) {
      const unsigned char* p = strip.At(cell + x, y);
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  const int ink_width = static_cast<int>(right - left + 1) * kScale;
  const int ink_height = static_cast<int>(bottom - top + 1) * kScale;
  if (left > right || ink_width > kSide - 8 || ink_height > kSide - 8) {
    std::fprintf(stderr, "make_icon: %s: no D of at most %d pixels in its cell\n", argv[1],
                 (kSide - 8) / kScale);
    return 1;
  }

  Image icon;
  icon.width = icon.height = kSide;
  icon.rgb.resize(3 * kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int edge = std::min(std::min(x, y), std::min(kSide - 1 - x, kSide - 1 - y));
      const unsigned char* colour =
          edge == 0 ? kOuterBorder : edge == 1 ? kInnerBorder : kBackground;
      std::copy(colour, colour + 3, &icon.rgb[3 * (y * kSide + x)]);
    }
  }
  const int x0 = (kSide - ink_width) / 2;
  const int y0 = (kSide - ink_height) / 2;
  for (int y = 0; y < ink_height; ++y) {
    for (int x = 0; x < ink_width; ++x) {
      const unsigned char* glyph = strip.At(cell + left + x / kScale, top + y / kScale);
      unsigned char* out = &icon.rgb[3 * ((y0 + y) * kSide + x0 + x)];
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<unsigned char>(std::min(255, out[c] + glyph[c]));
      }
    }
  }
  if (!WriteRgb(argv[2], icon)) {
    std::fprintf(stderr, "make_icon: %s: cannot write\n", argv[2]);
    return 1;
  }
  std::printf("%s: %dx%d, the D of %s at (%d, %d), %dx%d\n", argv[2], kSide, kSide, argv[1], x0, y0,
              ink_width, ink_height);
  return 0;
}
