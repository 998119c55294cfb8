// Fonts by face name: fontconfig finds the file, FreeType loads it.
//
// fontconfig's own aliases make "Arial" Liberation Sans; "Fixedsys", which
// fontconfig does not know (it would offer a regular sans), is our own
// substitution: Terminus Bold, whose bitmap strikes are the closest thing to
// a bold raster system font. A face that is missing falls back to what
// fontconfig offers instead, reported once per name on stderr.
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/cleanups.h"
#include "platform/font_face.h"
#include "platform/fonts.h"
#include "platform/handle_table.h"
#include "platform/native_handles.h"

namespace {

FT_Library library = nullptr;          // started at the first font, ended by ReleaseAllFonts
HandleTable<FontFace> fonts;
std::unique_ptr<FontFace> system_font;  // made at its first use
bool system_font_tried = false;         // so that a missing one is looked for once
std::set<std::string> reported;         // what has been reported on stderr already

constexpr int32_t kDefaultPixels = 16;   // a font asked for at 0 points or less: 12 points
constexpr int32_t kMaxPixels = 1024;     // larger sizes are drawn at this one
constexpr int32_t kSystemFontPixels = 13;  // bold sans, a 16-pixel cell like a raster system font

void ReportOnce(const std::string& key, const std::string& message) {
  if (reported.insert(key).second) std::fprintf(stderr, "fonts: %s\n", message.c_str());
}

bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool IsGenericFamily(const std::string& name) {
  for (const char* generic : {"sans-serif", "sans", "serif", "monospace", "mono", "system-ui"}) {
    if (SameName(name, generic)) return true;
  }
  return false;
}

struct FaceFile {
  std::string path;    // font file
  int index = 0;       // face within the file
  std::string family;  // the face's family name
  bool requested = false;  // the family asked for, or one fontconfig holds equal to it
};

// Asks fontconfig for the family at the weight and pixel size. fontconfig
// always offers some face; it is the requested one when its family is the
// name itself or a strongly bound alias of it (the metric-compatible faces
// such as Liberation Sans for Arial), not one of the weak default fallbacks.
bool MatchFace(const std::string& family, int weight, int32_t pixels, FaceFile& out) {
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);

  std::vector<std::string> strong;
  FcPatternIter it;
  FcPatternIterStart(pattern, &it);
  if (FcPatternFindIter(pattern, &it, FC_FAMILY)) {
    const int count = FcPatternIterValueCount(pattern, &it);
    for (int i = 0; i < count; ++i) {
      FcValue value;
      FcValueBinding binding;
      if (FcPatternIterGetValue(pattern, &it, i, &value, &binding) == FcResultMatch &&
          value.type == FcTypeString && binding != FcValueBindingWeak) {
        strong.emplace_back(reinterpret_cast<const char*>(value.u.s));
      }
    }
  }

  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* text = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch;
  if (ok) {
    out.path = reinterpret_cast<const char*>(text);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &out.index) != FcResultMatch) out.index = 0;
    out.family.clear();
    out.requested = IsGenericFamily(family);
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &text) == FcResultMatch; ++i) {
      const std::string name = reinterpret_cast<const char*>(text);
      if (i == 0) out.family = name;
      for (const std::string& wanted : strong) {
        if (SameName(name, wanted)) out.requested = true;
      }
    }
  }
  FcPatternDestroy(match);
  return ok;
}

// Sets the face to the pixel height: scalable faces at that em size, bitmap
// faces at the strike nearest to it (the smaller of two equally near).
bool SizeFace(FontFace& font, int32_t pixels) {
  FT_Face face = font.face;
  int32_t strike_height = 0;
  if (FT_IS_SCALABLE(face)) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
  } else if (face->num_fixed_sizes > 0) {
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
      const int distance = std::abs(face->available_sizes[i].height - pixels);
      const int best_distance = std::abs(face->available_sizes[best].height - pixels);
      if (distance < best_distance ||
          (distance == best_distance &&
           face->available_sizes[i].height < face->available_sizes[best].height)) {
        best = i;
      }
    }
    if (FT_Select_Size(face, best) != 0) return false;
    strike_height = face->available_sizes[best].height;
  } else {
    return false;
  }
  const FT_Size_Metrics& metrics = face->size->metrics;
  const auto ascent = static_cast<int32_t>((metrics.ascender + 63) / 64);
  const auto descent = static_cast<int32_t>((63 - metrics.descender) / 64);
  font.ascent = ascent > 0 ? ascent : pixels;
  font.cell_height = font.ascent + (descent > 0 ? descent : 0);
  if (strike_height > 0) {
    font.cell_height = strike_height;
    if (font.ascent > strike_height) font.ascent = strike_height;
  }
  return font.cell_height >= 1;
}

std::unique_ptr<FontFace> OpenFace(const FaceFile& file, int32_t pixels) {
  if (!library && FT_Init_FreeType(&library) != 0) {
    library = nullptr;
    ReportOnce("freetype", "FreeType cannot start; text is not drawn");
    return nullptr;
  }
  std::unique_ptr<FontFace> font(new (std::nothrow) FontFace);
  if (!font) return nullptr;
  if (FT_New_Face(library, file.path.c_str(), file.index, &font->face) != 0) {
    font->face = nullptr;
    ReportOnce("file " + file.path, "cannot load " + file.path);
    return nullptr;
  }
  if (!SizeFace(*font, pixels)) {
    ReportOnce("size " + file.path, "cannot size " + file.path);
    return nullptr;
  }
  return font;
}

// The face for the name at the pixel height, or a fallback; null when no
// face at all can be loaded.
std::unique_ptr<FontFace> LoadFace(const std::string& name, int32_t pixels) {
  FaceFile file;
  if (SameName(name, "Fixedsys")) {
    if (MatchFace("Terminus", FC_WEIGHT_BOLD, pixels, file) && file.requested) {
      if (auto font = OpenFace(file, pixels)) return font;
    }
    if (MatchFace("monospace", FC_WEIGHT_BOLD, pixels, file)) {
      ReportOnce(name, "\"" + name + "\" is drawn with Terminus Bold, which is missing " +
                           "(fonts-terminus-otb); using " + file.family);
      if (auto font = OpenFace(file, pixels)) return font;
    }
  } else if (MatchFace(name, FC_WEIGHT_REGULAR, pixels, file)) {
    if (!file.requested) {
      ReportOnce(name, "no face \"" + name + "\"; using " + file.family);
    }
    if (auto font = OpenFace(file, pixels)) return font;
  }
  // Whatever went wrong, a plain sans face is better than no text.
  if (MatchFace("sans-serif", FC_WEIGHT_REGULAR, pixels, file)) {
    if (auto font = OpenFace(file, pixels)) return font;
  }
  ReportOnce("none " + name, "no face at all for \"" + name + "\"");
  return nullptr;
}

const FontFace* SystemFont() {
  if (!system_font && !system_font_tried) {
    system_font_tried = true;
    FaceFile file;
    if (MatchFace("sans-serif", FC_WEIGHT_BOLD, kSystemFontPixels, file)) {
      system_font = OpenFace(file, kSystemFontPixels);
    }
    if (!system_font) ReportOnce("system", "no system font; text is not drawn");
  }
  return system_font.get();
}

// Points to pixels at 96 dots per inch, rounded.
int32_t PixelsOfPoints(int32_t size) {
  if (size < 1) return kDefaultPixels;
  const int64_t pixels = (int64_t{size} * 96 + 36) / 72;
  return pixels > kMaxPixels ? kMaxPixels : static_cast<int32_t>(pixels);
}

}  // namespace

// fontconfig 2.14 loses a few hundred bytes while it parses its
// configuration in FcInit, and keeps no pointer to them; LeakSanitizer,
// where it runs, is told so here, beside the only user of fontconfig.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

FontFace::~FontFace() {
  if (face) FT_Done_Face(face);
}

Handle LoadNamedFont(Handle number, const char* face, int32_t size) {
  if (number == 0 || number < kAuto || number > kMaxTaggedHandle) return 0;
  const std::string name = face && *face ? face : "sans-serif";
  try {
    std::unique_ptr<FontFace> font = LoadFace(name, PixelsOfPoints(size));
    return font ? fonts.Add(number, std::move(font)) : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

NativeHandle FontHandleOf(Handle font) {
  return fonts.Find(font) ? TagNative(kNativeFontTag, font) : 0;
}

void ReleaseFont(Handle font) { fonts.Remove(font); }

const FontFace* FindDrawFontFace(NativeHandle font) {
  if (const FontFace* face = fonts.Find(UntagNative(kNativeFontTag, font))) return face;
  return SystemFont();
}

void ReleaseAllFonts() {
  fonts.Clear();
  system_font.reset();
  system_font_tried = false;
  if (library) FT_Done_FreeType(library);
  library = nullptr;
}
