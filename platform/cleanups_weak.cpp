// Weak, empty clean-ups for the image and font tables. The files that own
// those tables define the real ones, which take precedence; these let a
// program link whose platform has no images or fonts, where there is
// nothing to release.
#include "platform/cleanups.h"

__attribute__((weak)) void ReleaseAllImages() {}
__attribute__((weak)) void ReleaseAllFonts() {}
