#include "platform/video.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cleanups.h"

namespace {

bool video_running = false;   // we started SDL's video subsystem
bool events_running = false;  // we started SDL's event queue

// Without this SDL ends each pump's batch with a marker on which a poll
// reports "nothing pending" although events are queued behind it.
void KeepPollsHonest() { SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0"); }

bool NonEmpty(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

bool AcquireVideo() {
  if (video_running) return true;
  const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // also reads the environment
#ifdef __linux__
  // Without any display SDL would try a console driver or, in some builds,
  // one that shows nothing; a demo nobody can see is worse than a refusal.
  if (!NonEmpty(driver) && !NonEmpty(std::getenv("DISPLAY")) &&
      !NonEmpty(std::getenv("WAYLAND_DISPLAY"))) {
    std::fprintf(stderr,
                 "platform: no display (DISPLAY and WAYLAND_DISPLAY are unset; "
                 "SDL_VIDEODRIVER=offscreen runs without one)\n");
    return false;
  }
#endif
  KeepPollsHonest();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "platform: video unavailable: %s\n", SDL_GetError());
    return false;
  }
  // Keys are shortcuts here, never text: without this every key press
  // would also queue a text event.
  SDL_StopTextInput();
  video_running = true;
  return true;
}

bool AcquireEvents() {
  KeepPollsHonest();
  if (!events_running) events_running = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
  return events_running;
}

bool VideoRunning() { return video_running; }

bool VideoIsHeadless() {
  const char* name =
      video_running ? SDL_GetCurrentVideoDriver() : SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return name != nullptr && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

void ReleaseDisplayServices() {
  if (video_running) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (events_running) SDL_QuitSubSystem(SDL_INIT_EVENTS);
  video_running = false;
  events_running = false;
}
