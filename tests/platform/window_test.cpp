// Window events: PollWindowEvent never waits and gives 0 when nothing is
// pending, 16 for every kind of close request and 13101 for a shortcut key
// pressed without modifiers (ShortcutEventId tells which); other activity
// gives another value. Scripted input goes through SDL's event queue like
// real input. The message box goes to the hook, or to stderr where no
// display can show it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/png_codec.h"
#include "platform_fixture.h"

namespace {

using WindowEvents = HeadlessPlatform;

// Events still queued from opening the window (shown, exposed, focus).
void DrainEvents() {
  for (int i = 0; i < 1000 && PollWindowEvent() != kEventNone; ++i) {
  }
}

// The events of the queue until it is empty.
std::vector<int32_t> PollAll() {
  std::vector<int32_t> events;
  for (int32_t e; (e = PollWindowEvent()) != kEventNone && events.size() < 100;) {
    events.push_back(e);
  }
  return events;
}

void PushKey(uint32_t window_id, SDL_Keycode key, uint16_t modifiers, uint8_t repeat) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = window_id;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(WindowEvents, NothingPendingGivesZeroAtOnce) {
  DrainEvents();
  EXPECT_EQ(PollWindowEvent(), kEventNone);
  EXPECT_EQ(PollWindowEvent(), kEventNone);
}

TEST_F(WindowEvents, ShortcutKeysGiveTheirNumbers) {
  AddKeyShortcut(window, 27, 0);  // Escape
  AddKeyShortcut(window, 80, 1);  // P
  DrainEvents();
  struct Case {
    int32_t key_code;
    int32_t event;     // of the key press; the release follows as other activity
    int32_t shortcut;  // ShortcutEventId afterwards
  };
  const Case cases[] = {
      {80, kEventShortcut, 1},
      {27, kEventShortcut, 0},
      {81, 1, 0},  // Q: no shortcut; the last number stays
      {80, kEventShortcut, 1},
  };
  for (const Case& c : cases) {
    SimulateKeyPress(c.key_code);
    const std::vector<int32_t> events = PollAll();
    ASSERT_EQ(events.size(), 2u) << c.key_code;
    EXPECT_EQ(events[0], c.event) << c.key_code;
    EXPECT_NE(events[1], kEventShortcut) << c.key_code;
    EXPECT_NE(events[1], kEventClose) << c.key_code;
    EXPECT_EQ(ShortcutEventId(), c.shortcut) << c.key_code;
  }
}

TEST_F(WindowEvents, AddingAKeyAgainReplacesItsNumber) {
  AddKeyShortcut(window, 80, 1);
  AddKeyShortcut(window, 80, 7);
  AddKeyShortcut(0, 80, 3);      // no window: nothing
  AddKeyShortcut(window, 0, 3);  // no such key: nothing
  DrainEvents();
  SimulateKeyPress(80);
  EXPECT_EQ(PollWindowEvent(), kEventShortcut);
  EXPECT_EQ(ShortcutEventId(), 7);
}

TEST_F(WindowEvents, HeldModifiersAndAutoRepeatAreNoShortcut) {
  AddKeyShortcut(window, 80, 1);
  DrainEvents();
  const uint32_t id = static_cast<uint32_t>(NativeWindowOf(window));
  const uint16_t modifiers[] = {KMOD_LSHIFT, KMOD_RCTRL, KMOD_LALT, KMOD_LGUI};
  for (uint16_t modifier : modifiers) {
    PushKey(id, SDLK_p, modifier, 0);
    EXPECT_NE(PollWindowEvent(), kEventShortcut) << modifier;
  }
  PushKey(id, SDLK_p, KMOD_NUM | KMOD_CAPS, 0);  // lock keys do not matter
  EXPECT_EQ(PollWindowEvent(), kEventShortcut);
  PushKey(id, SDLK_p, KMOD_NONE, 1);  // the key held down: not a new press
  EXPECT_NE(PollWindowEvent(), kEventShortcut);
}

TEST_F(WindowEvents, EveryKindOfCloseRequestGives16) {
  DrainEvents();
  SimulateCloseRequest();  // the window manager's delete message
  EXPECT_EQ(PollWindowEvent(), kEventClose);
  SDL_Event quit{};
  quit.type = SDL_QUIT;  // a signal, or the session ending
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_EQ(PollWindowEvent(), kEventClose);
  EXPECT_NE(NativeWindowOf(window), 0);  // the window stays open until closed
  EXPECT_EQ(PollWindowEvent(), kEventNone);
}

TEST_F(WindowEvents, OneEventPerPollInTheOrderTheyCame) {
  AddKeyShortcut(window, 27, 0);
  DrainEvents();
  SimulateKeyPress(27);
  SimulateCloseRequest();
  const std::vector<int32_t> events = PollAll();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], kEventShortcut);
  EXPECT_EQ(events[2], kEventClose);
}

TEST_F(WindowEvents, ClosedWindowsAreGone) {
  CloseMainWindow(window);
  EXPECT_EQ(NativeWindowOf(window), 0);
  CloseMainWindow(window);  // harmless
  SimulateCloseRequest();   // with no window left: the application's quit
  EXPECT_EQ(PollAll().back(), kEventClose);
}

TEST_F(WindowEvents, OpenMainWindowRefusesNoSizeAndBadNumbers) {
  EXPECT_EQ(OpenMainWindow(kAuto, 0, 0, 0, 480, "DEMO", 0xC80001), 0);
  EXPECT_EQ(OpenMainWindow(kAuto, 0, 0, 640, -1, "DEMO", 0xC80001), 0);
  EXPECT_EQ(OpenMainWindow(0, 0, 0, 640, 480, "DEMO", 0xC80001), 0);
  const Handle second = OpenMainWindow(kAuto, 30, 40, 200, 100, nullptr, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(second, window);
  EXPECT_NE(NativeWindowOf(second), NativeWindowOf(window));
}

// The bytes of a side x side PNG, all one colour.
std::vector<uint8_t> SquarePng(int32_t side, uint32_t colour) {
  Surface picture{};
  if (!MakeSurface(picture, side, side)) return {};
  picture.pixels.assign(picture.pixels.size(), colour);
  const std::string path = ::testing::TempDir() + "window_test_icon.png";
  if (!WritePng(path.c_str(), picture)) return {};
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return png;
}

TEST_F(WindowEvents, TheProgramIconIsTakenFromAPngUpTo256PixelsASide) {
  const std::vector<uint8_t> icon = SquarePng(48, 0x330000);
  ASSERT_FALSE(icon.empty());
  EXPECT_EQ(SetProgramIcon(icon.data(), static_cast<int32_t>(icon.size())), 1);  // the open window
  EXPECT_NE(OpenMainWindow(kAuto, 0, 0, 64, 64, "second", 0), 0);             // and a later one
  const std::vector<uint8_t> largest = SquarePng(256, 0x0000FF);
  EXPECT_EQ(SetProgramIcon(largest.data(), static_cast<int32_t>(largest.size())), 1);

  ::testing::internal::CaptureStderr();
  const std::vector<uint8_t> huge = SquarePng(257, 0x0000FF);
  EXPECT_EQ(SetProgramIcon(huge.data(), static_cast<int32_t>(huge.size())), 0);
  const uint8_t not_png[16] = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_EQ(SetProgramIcon(not_png, sizeof not_png), 0);
  EXPECT_EQ(SetProgramIcon(icon.data(), static_cast<int32_t>(icon.size()) - 10), 0);  // cut short
  EXPECT_EQ(SetProgramIcon(nullptr, 100), 0);
  EXPECT_EQ(SetProgramIcon(icon.data(), 0), 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("platform: program icon of 257x257 refused"), std::string::npos) << log;
}

struct ShownBox {
  std::string caption;
  std::string text;
};
std::vector<ShownBox> shown_boxes;

TEST_F(WindowEvents, MessageBoxGoesToTheHook) {
  shown_boxes.clear();
  SetMessageBoxHook([](const char* caption, const char* text) {
    shown_boxes.push_back({caption, text});
  });
  ShowMessageBox("Fehler", "Es konnte kein Fenster geöffnet werden. Arbeitsspeicher zu knapp ?", 0);
  ASSERT_EQ(shown_boxes.size(), 1u);
  EXPECT_EQ(shown_boxes[0].caption, "Fehler");
  EXPECT_EQ(shown_boxes[0].text,
            "Es konnte kein Fenster geöffnet werden. Arbeitsspeicher zu knapp ?");
}

TEST_F(WindowEvents, MessageBoxWithoutADisplayGoesToStderrInUtf8) {
  // The offscreen driver shows nothing, so the message must be readable
  // elsewhere, umlaut intact.
  ::testing::internal::CaptureStderr();
  ShowMessageBox("Fehler", "3D fähige Grafikkarte", 0);
  ShowMessageBox(nullptr, nullptr, 0);
  // Also before video starts (a start-up failure), with the offscreen
  // driver named: no box may pop up on whatever display there is.
  EndPlatformServices();
  ShowMessageBox("Fehler", "Hast du DirectX installiert ?", 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Fehler: 3D f\xC3\xA4hige Grafikkarte\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Fehler: Hast du DirectX installiert ?\n"), std::string::npos) << log;
}

}  // namespace
