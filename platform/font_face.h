// A loaded font: a FreeType face set to its pixel size, with the cell
// metrics that text measurement and drawing use. Internal to the platform.
#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/types.h"

struct FontFace {
  FT_Face face = nullptr;  // owned; sized (scalable) or strike-selected (bitmap)
  int32_t ascent = 0;      // pixels from the top of the cell to the baseline
  int32_t cell_height = 0; // pixels, ascent plus descent, >= 1

  FontFace() = default;
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  ~FontFace();
};

// The face for a UseDrawFont value: the font a FontHandleOf value names, or
// the system font for -1 and for any value that names no live font. Null
// only when not even the system font can be loaded.
const FontFace* FindDrawFontFace(NativeHandle font);
