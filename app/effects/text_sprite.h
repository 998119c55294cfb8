// The one-line text sprite that TextScroller and CaptionLine both make at
// Setup: the text measured on the screen in the named font, drawn in its
// colour on a sprite of exactly its size, with black as the key colour so
// that only the glyphs are blitted. The font lives only while this runs.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct TextSprite {
  Handle sprite;   // width x height plain sprite; 0 when nothing could be made
  int32_t width;   // measured text width in pixels; 0 when the screen could not be drawn on
  int32_t height;  // measured text cell height in pixels
};

// Renders `text` in face `font_name` at `font_size` points and `colour`.
// Never fails as a whole: what cannot be made stays 0.
TextSprite RenderTextSprite(const char* text, Color colour, const char* font_name,
                            int32_t font_size);
