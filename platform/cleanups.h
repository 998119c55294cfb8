// End-of-program clean-ups of images and fonts, called from
// EndPlatformServices. Internal to the platform.
#pragma once

// Frees every image still existing; their handles name nothing afterwards.
void ReleaseAllImages();

// Frees every font still existing and the system font, then FreeType
// itself; a later font operation starts FreeType again.
void ReleaseAllFonts();
