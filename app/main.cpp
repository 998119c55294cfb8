// The demo program: the main routine on the process's player, which plays
// through SDL's sound device.
#include "app/demo_main.h"
#include "platform/sdl_sound.h"
#include "player/player.h"

int main() {
  SetSoundDevice(&SdlSoundDevice());
  const DemoPlayer player{StartModule, PauseModule, ResumeModule, ModuleLevels, StopModule};
  return RunDemo(player);
}
