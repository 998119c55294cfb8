// Measuring and drawing text in the open drawing's font.
//
// Text is UTF-8; a byte that does not start a valid sequence stands for the
// Latin-1 character of its value. Glyphs advance by their advance widths
// rounded to whole pixels (no kerning, as with a raster system font).
//
// Glyph pixels are thresholded, not blended: a pixel is painted in the text
// colour when the glyph covers at least half of it, and left alone
// otherwise. Text is drawn once into sprites whose black is then keyed out
// and blitted without blending, so a blended edge would become a dark fringe
// drawn opaquely over the background (or, at low coverage, turn into the key
// colour). Thresholded glyphs stay crisp, every painted pixel has exactly
// the text colour, and bitmap faces come out as their strikes are.
#include <algorithm>
#include <cstdint>

#include "platform/draw.h"
#include "platform/draw_state.h"
#include "platform/font_face.h"

namespace {

// Light hinting keeps the designed advance widths (Liberation Sans measures
// like Arial) and only aligns heights; bitmap strikes load as they are.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_LIGHT;

// The next character of the text, advancing past it.
uint32_t NextCharacter(const unsigned char*& p) {
  const uint32_t lead = *p++;
  if (lead < 0x80) return lead;
  int length = 0;
  uint32_t code = 0, minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 1, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    return lead;
  }
  const unsigned char* q = p;
  for (int i = 0; i < length; ++i, ++q) {
    if ((*q & 0xC0) != 0x80) return lead;
    code = code << 6 | (*q & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return lead;
  p = q;
  return code;
}

// Loads the character's glyph (outline or bitmap, not yet rendered) into
// the face's slot and gives its advance in whole pixels; false, with no
// advance, when the face cannot load it.
bool LoadGlyph(const FontFace& font, uint32_t character, int64_t& advance) {
  advance = 0;
  const FT_UInt index = FT_Get_Char_Index(font.face, character);
  if (FT_Load_Glyph(font.face, index, kLoadFlags) != 0) return false;
  advance = (font.face->glyph->advance.x + 32) >> 6;
  return true;
}

bool Covered(const FT_Bitmap& bitmap, const unsigned char* row, unsigned column) {
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO: return (row[column / 8] >> (7 - column % 8)) & 1;
    case FT_PIXEL_MODE_GRAY: return row[column] >= 128;
    case FT_PIXEL_MODE_BGRA: return row[4 * column + 3] >= 128;
    default: return false;
  }
}

// Paints the covered pixels of the loaded glyph with its origin at the pen.
void PaintGlyph(Surface& surface, FT_GlyphSlot glyph, int64_t pen_x, int64_t baseline,
                uint32_t pixel) {
  if (glyph->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(glyph, FT_RENDER_MODE_LIGHT) != 0) {
    return;
  }
  const FT_Bitmap& bitmap = glyph->bitmap;
  const int64_t left = pen_x + glyph->bitmap_left;
  const int64_t top = baseline - glyph->bitmap_top;
  const auto rows = static_cast<int64_t>(bitmap.rows);
  const int64_t stride = bitmap.pitch < 0 ? -int64_t{bitmap.pitch} : bitmap.pitch;
  for (int64_t r = 0; r < rows; ++r) {
    const int64_t y = top + r;
    if (y < 0 || y >= surface.height) continue;
    // A negative pitch stores the rows bottom-up from the buffer's start.
    const unsigned char* row = bitmap.buffer + (bitmap.pitch < 0 ? rows - 1 - r : r) * stride;
    uint32_t* out = surface.pixels.data() + y * surface.width;
    for (unsigned c = 0; c < bitmap.width; ++c) {
      const int64_t x = left + c;
      if (x >= 0 && x < surface.width && Covered(bitmap, row, c)) out[x] = pixel;
    }
  }
}

const FontFace* OpenDrawFont() {
  return DrawSurface() ? FindDrawFontFace(DrawFont()) : nullptr;
}

int64_t MeasureText(const FontFace& font, const char* text) {
  int64_t width = 0, advance = 0;
  for (auto p = reinterpret_cast<const unsigned char*>(text); *p;) {
    LoadGlyph(font, NextCharacter(p), advance);
    width += advance;
  }
  return width;
}

}  // namespace

int32_t TextWidthPx(const char* text) {
  const FontFace* font = OpenDrawFont();
  if (!font || !text || !*text) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(MeasureText(*font, text), 0, INT32_MAX));
}

int32_t TextHeightPx(const char* text) {
  const FontFace* font = OpenDrawFont();
  if (!font || !text || !*text) return 0;
  return font->cell_height;
}

void DrawTextAt(int32_t x, int32_t y, const char* text, Color colour) {
  Surface* surface = DrawSurface();
  const FontFace* font = OpenDrawFont();
  if (!surface || !font || !text || !*text) return;
  if ((DrawMode() & DRAW_TRANSPARENT_TEXT) == 0) {
    // The opaque background: the text's cell, white, without the shape modes.
    const int64_t width = MeasureText(*font, text);
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + width, surface->width);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + font->cell_height, surface->height);
    for (int64_t row = top; row < bottom && left < right; ++row) {
      uint32_t* line = surface->pixels.data() + row * surface->width;
      std::fill(line + left, line + right, 0x00FFFFFFu);
    }
  }
  const uint32_t pixel = PixelOf(colour);
  const int64_t baseline = int64_t{y} + font->ascent;
  int64_t pen = x, advance = 0;
  for (auto p = reinterpret_cast<const unsigned char*>(text); *p;) {
    const bool loaded = LoadGlyph(*font, NextCharacter(p), advance);
    // Glyphs wholly beside the surface are only advanced over; a glyph may
    // reach a little beyond its advance, hence the margin of one cell.
    if (loaded && pen + advance + font->cell_height >= 0 &&
        pen - font->cell_height < surface->width) {
      PaintGlyph(*surface, font->face->glyph, pen, baseline, pixel);
    }
    pen += advance;
  }
}
