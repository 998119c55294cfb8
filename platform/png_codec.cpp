#include "platform/png_codec.h"

#include <png.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "rows are decoded straight into 0x00BBGGRR words as R, G, B, A bytes");

namespace {

// The bounded reader: libpng asks for bytes, we hand out what is left of
// the buffer and stop it with an error at the end instead of reading on.
struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (count > reader->size - reader->position) png_error(png, "data ends early");
  std::memcpy(out, reader->data + reader->position, count);
  reader->position += count;
}

// The message of the error that stopped decoding, for the one line we print.
struct ErrorNote {
  char text[128];
};

void OnPngError(png_structp png, png_const_charp message) {
  if (auto* note = static_cast<ErrorNote*>(png_get_error_ptr(png))) {
    std::snprintf(note->text, sizeof note->text, "%s", message != nullptr ? message : "");
  }
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The libpng work with its setjmp. Everything that outlives an error lives
// in the caller's frame (reached through pointers), so the jump back skips
// no destructor and leaves no object half-changed in this frame.
bool ReadImage(png_structp png, png_infop info, MemoryReader* reader, Surface* image,
               std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, reader, ReadFromMemory);
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_read_info(png, info);

  const int colour_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bit_depth == 16) png_set_strip_16(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  // Every row becomes R, G, B, A bytes; images without alpha get A = 255.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (static_cast<int64_t>(width) * height > kMaxPngPixels) png_error(png, "image too large");
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
    png_error(png, "unexpected row layout");
  }
  if (!MakeSurface(*image, static_cast<int32_t>(width), static_cast<int32_t>(height))) {
    png_error(png, "out of memory");
  }
  rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    (*rows)[y] = reinterpret_cast<png_bytep>(image->pixels.data() + static_cast<size_t>(y) * width);
  }
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);  // the rest must be sound too
  return true;
}

// R, G, B, A bytes to 0x00BBGGRR, the colour weighted by A (onto black).
void CompositeOntoBlack(Surface& image) {
  for (uint32_t& pixel : image.pixels) {
    const uint32_t alpha = pixel >> 24;
    if (alpha == 255) {
      pixel &= 0x00FFFFFF;
      continue;
    }
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t channel = (pixel >> shift) & 0xFF;
      out |= ((channel * alpha + 127) / 255) << shift;
    }
    pixel = out;
  }
}

}  // namespace

bool DecodePng(const void* data, size_t size, Surface& out) {
  if (data == nullptr || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) {
    std::fprintf(stderr, "platform: PNG refused: not a PNG signature\n");
    return false;
  }
  ErrorNote note{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &note, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  MemoryReader reader{static_cast<const uint8_t*>(data), size, 0};
  Surface image{};
  std::vector<png_bytep> rows;
  bool ok = false;
  try {
    ok = ReadImage(png, info, &reader, &image, &rows);
  } catch (const std::exception&) {
    std::snprintf(note.text, sizeof note.text, "out of memory");
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    std::fprintf(stderr, "platform: PNG refused: %s\n", note.text);
    return false;
  }
  CompositeOntoBlack(image);
  out = std::move(image);
  return true;
}

bool WritePng(const char* path, const Surface& surface) {
  if (path == nullptr || surface.width < 1 || surface.height < 1) return false;
  std::vector<uint8_t> rgb;
  try {
    rgb.resize(surface.pixels.size() * 3);
  } catch (const std::exception&) {
    return false;
  }
  for (size_t i = 0; i < surface.pixels.size(); ++i) {
    const uint32_t pixel = surface.pixels[i];
    rgb[i * 3 + 0] = static_cast<uint8_t>(pixel);
    rgb[i * 3 + 1] = static_cast<uint8_t>(pixel >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(pixel >> 16);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(surface.width);
  image.height = static_cast<png_uint_32>(surface.height);
  image.format = PNG_FORMAT_RGB;
  const bool ok = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}
