/*
 * Measures the text on the screen target, then draws it into a sprite of exactly that size. Null
 * text or font names become empty strings before any call.
 */
#include "app/effects/text_sprite.h"

#include "platform/draw.h"
#include "platform/fonts.h"
#include "platform/sprites.h"

TextSprite RenderTextSprite(const char* text, Color colour, const char* font_name,
                            int32_t font_size) {
  TextSprite result{0, 0, 0};
  if (!text) text = "";
  if (!font_name) font_name = "";
  const Handle font = LoadNamedFont(kAuto, font_name, font_size);
  if (BeginDraw(ScreenTarget())) {
    UseDrawFont(FontHandleOf(font));
    result.width = TextWidthPx(text);
    result.height = TextHeightPx(text);
    EndDraw();
  }
  result.sprite = MakeSprite(kAuto, result.width, result.height, 0);
  if (BeginDraw(SpriteTarget(result.sprite))) {
    UseDrawFont(FontHandleOf(font));
    // Transparent text leaves the sprite's black untouched around the glyphs, and key colour 0
    // below then hides that black.
    SetDrawMode(DRAW_TRANSPARENT_TEXT);
    DrawTextAt(0, 0, text, colour);
    EndDraw();
  }
  SetSpriteKeyColor(result.sprite, 0);
  ReleaseFont(font);
  return result;
}
