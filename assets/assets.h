// The data built into the program, linked in from the files beside this
// header. Each array is followed by one zero byte that the size leaves out.
#pragma once

extern "C" {
extern const unsigned char font_strip_png[];  // 3900x21 RGB PNG, 40-pixel cells from code 32
extern const unsigned long font_strip_png_size;
extern const unsigned char credits_b64[];     // 64 characters of standard Base64
extern const unsigned long credits_b64_size;
extern const unsigned char icon_png[];        // the program icon, 48x48 RGB PNG
extern const unsigned long icon_png_size;
#ifdef HAVE_MUSIC_XM
extern const unsigned char music_xm[];        // the demo's own XM module
extern const unsigned long music_xm_size;
#endif
}
