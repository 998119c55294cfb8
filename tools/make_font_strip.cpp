// make_font_strip: draws the title font strip, a 3900x21 RGB PNG of 40-pixel
// glyph cells for codes 32..129, from an installed bold italic face.
//
//   make_font_strip OUTPUT.png [FONT_FILE]
//
// Capitals sit on rows 1..15 with their ink starting about 8 pixels into the
// cell; descenders reach row 20. Lower case repeats the capitals, code 127 is
// a box, 128 and 129 stay empty. The shading runs from a light blue-violet at
// the top to a deeper one at the bottom, scaled by the anti-aliased coverage,
// so the black background vanishes under additive blending. The output only
// depends on the font file, so the committed PNG can be remade on purpose;
// the build never runs this tool.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kCell = 40;
constexpr int kFirstCode = 32;
constexpr int kWidth = 3900;  // codes 32..129, the last cell cut to 20 pixels
constexpr int kHeight = 21;
constexpr int kTopRow = 1;    // capitals fill rows 1..15
constexpr int kCapRows = 15;
constexpr int kInkLeft = 8;   // ink starts this far into the cell

struct Rgb {
  double r, g, b;
};

// Light blue-violet at the top of the capitals, deeper towards the baseline.
constexpr Rgb kTop = {178, 172, 255};
constexpr Rgb kBottom = {112, 96, 232};

std::string FindFace() {
  std::string path;
  if (!FcInit()) return path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans:bold:italic"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    path = reinterpret_cast<const char*>(file);
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return path;
}

Rgb ShadeOfRow(int row) {
  double t = std::clamp((row - kTopRow) / double(kCapRows - 1), 0.0, 1.0);
  return {kTop.r + (kBottom.r - kTop.r) * t, kTop.g + (kBottom.g - kTop.g) * t,
          kTop.b + (kBottom.b - kTop.b) * t};
}

void Plot(std::vector<unsigned char>& image, int x, int y, int coverage) {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight || coverage <= 0) return;
  Rgb shade = ShadeOfRow(y);
  unsigned char* p = &image[(size_t(y) * kWidth + x) * 3];
  double a = coverage / 255.0;
  // Overlapping strokes keep the brighter value rather than adding up.
  p[0] = std::max<int>(p[0], int(std::lround(shade.r * a)));
  p[1] = std::max<int>(p[1], int(std::lround(shade.g * a)));
  p[2] = std::max<int>(p[2], int(std::lround(shade.b * a)));
}

// The pixel size at which a capital H is exactly kCapRows rows high.
int PixelSizeForCaps(FT_Face face) {
  for (int px = 12; px < 40; ++px) {
    FT_Set_Pixel_Sizes(face, 0, px);
    if (FT_Load_Char(face, 'H', FT_LOAD_RENDER)) continue;
    if (int(face->glyph->bitmap.rows) >= kCapRows) return px;
  }
  return 20;
}

void DrawGlyph(FT_Face face, std::vector<unsigned char>& image, int code, int baseline) {
  int shown = (code >= 'a' && code <= 'z') ? code - 'a' + 'A' : code;
  if (FT_Load_Char(face, shown, FT_LOAD_RENDER)) return;
  const FT_Bitmap& bm = face->glyph->bitmap;
  int cell_x = (code - kFirstCode) * kCell;
  int left = cell_x + kInkLeft + std::max(0, face->glyph->bitmap_left);
  int top = baseline - face->glyph->bitmap_top;
  for (unsigned y = 0; y < bm.rows; ++y) {
    for (unsigned x = 0; x < bm.width; ++x) {
      int px = left + int(x);
      if (px >= cell_x + kCell) continue;  // never spill into the next cell
      Plot(image, px, top + int(y), bm.buffer[y * bm.pitch + x]);
    }
  }
}

// Code 127: a rectangular box with a two-pixel frame over the capitals' rows.
void DrawBox(std::vector<unsigned char>& image) {
  int x0 = (127 - kFirstCode) * kCell + kInkLeft + 1, x1 = x0 + 17;
  int y0 = kTopRow, y1 = kTopRow + kCapRows - 1;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      bool frame = x <= x0 + 1 || x >= x1 - 1 || y <= y0 + 1 || y >= y1 - 1;
      if (frame) Plot(image, x, y, 255);
    }
  }
}

bool WritePng(const char* path, const std::vector<unsigned char>& image) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) {
    png_write_row(png, const_cast<png_bytep>(&image[size_t(y) * kWidth * 3]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_font_strip OUTPUT.png [FONT_FILE]\n");
    return 2;
  }
  std::string face_path = argc == 3 ? argv[2] : FindFace();
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || face_path.empty() ||
      FT_New_Face(library, face_path.c_str(), 0, &face)) {
    std::fprintf(stderr, "make_font_strip: cannot open a bold italic face (%s)\n",
                 face_path.empty() ? "none found" : face_path.c_str());
    return 1;
  }
  int px = PixelSizeForCaps(face);
  FT_Set_Pixel_Sizes(face, 0, px);
  FT_Load_Char(face, 'H', FT_LOAD_RENDER);
  int baseline = kTopRow + face->glyph->bitmap_top;  // H's top lands on kTopRow

  std::vector<unsigned char> image(size_t(kWidth) * kHeight * 3, 0);
  for (int code = 33; code <= 126; ++code) DrawGlyph(face, image, code, baseline);
  DrawBox(image);

  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (!WritePng(argv[1], image)) {
    std::fprintf(stderr, "make_font_strip: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %dx%d, %d px %s\n", argv[1], kWidth, kHeight, px, face_path.c_str());
  return 0;
}
