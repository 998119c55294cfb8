// Internal: what each part of the platform releases at the end of the
// program (EndPlatformServices calls them in the order below) or when the
// screen closes. Each is safe to call when there is nothing to release.
#pragma once

void CloseAllWindows();          // every window still open (window.cpp)
void ReleaseAllQuads();          // every quad still existing (quads.cpp)
void ReleaseQuadRenderer();      // the pass and its state; the quads stay (quads.cpp)
void ReleaseAllSprites();        // every sprite still existing (sprites.cpp)
void ReleaseDisplayServices();   // SDL video and events, after the screen (video.cpp)
void ReleaseAllImages();         // every image still existing (the 2D drawing side)
void ReleaseAllFonts();          // every font still existing (the font side)
