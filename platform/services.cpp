#include "platform/services.h"

#include <SDL.h>

#include "platform/cleanups.h"
#include "platform/faults.h"
#include "platform/screen.h"
#include "platform/sprites.h"
#include "platform/video.h"

namespace {

bool services_started = false;
uint32_t active_faults = 0;

}  // namespace

bool PlatformFaultActive(uint32_t fault) { return (active_faults & fault) != 0; }

void SetPlatformFaults(uint32_t faults) { active_faults = faults; }

int32_t InitPlatformServices() {
  if (services_started) return 1;
  // Events work without a display; video starts with the sprite system or
  // the first window. Images, fonts and the PNG decoder start on first use.
  AcquireEvents();
  services_started = true;
  return 1;
}

void EndPlatformServices() {
  CloseAllWindows();
  ReleaseAllQuads();
  CloseScreenArea();  // with every sprite still existing
  SetSpriteKeyColor(kAuto, 0);
  ReleaseDisplayServices();
  ReleaseAllImages();
  ReleaseAllFonts();
  // Last, SDL as a whole: the sound device's audio goes with it.
  SDL_Quit();
  services_started = false;
}
