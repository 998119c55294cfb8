// StartModule stops what played, reads the module from one of three sources
// chosen by its flags and starts it, or fails and leaves nothing behind;
// StopModule returns the player to Idle from any state, once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "player/module_source.h"
#include "tests/player_thread/thread_fixture.h"

namespace {

using PlayerLifecycleTest = PlayerTest;

// Nothing held: no song, no device, empty level ring and title.
void ExpectIdle(const char* where) {
  // Reads the player state directly: a null arena chunk list means the song's memory was released,
  // a null device means no handle is held, and the manual device's open flag shows it was closed.
  const PlayerState& player = ModulePlayer();
  EXPECT_FALSE(ModulePlaying()) << where;
  EXPECT_EQ(ModuleLevels(), 0u) << where;
  EXPECT_EQ(ModuleTime(), 0u) << where;
  EXPECT_STREQ(ModuleTitle(), "") << where;
  EXPECT_EQ(player.arena.chunks, nullptr) << where;
  EXPECT_EQ(player.device, nullptr) << where;
  EXPECT_FALSE(TheManualDevice().open.load()) << where;
}

TEST_F(PlayerLifecycleTest, StopModuleStopsOnceAndTheSecondCallDoesNothing) {
  ASSERT_NE(Start(StreamSong()), 0);
  EXPECT_TRUE(ModulePlaying());
  EXPECT_STREQ(ModuleTitle(), "stream");
  ASSERT_TRUE(PlayTo(2));
  EXPECT_NE(ModuleLevels(), 0u);
  PauseModule();
  EXPECT_EQ(StopModule(), 0);
  ExpectIdle("after StopModule");
  const ManualDevice& d = TheManualDevice();
  // The first StopModule resets and then closes the device once each; the second call finds
  // nothing held, so both counts stay at 1.
  EXPECT_EQ(d.resets.load(), 1);
  EXPECT_EQ(d.closes.load(), 1);
  EXPECT_TRUE(ModulePlayer().paused.load()) << "StopModule leaves the paused flag";
  EXPECT_EQ(StopModule(), 0);
  EXPECT_EQ(d.resets.load(), 1);
  EXPECT_EQ(d.closes.load(), 1);
  ExpectIdle("after the second StopModule");
}

TEST_F(PlayerLifecycleTest, StartWhilePlayingStopsTheFirstSongAndAFailedStartLeavesNothing) {
  const ManualDevice& d = TheManualDevice();
  ASSERT_NE(Start(WriteXm(MelodyModule(4, 2, 1, "first"))), 0);
  ASSERT_NE(Start(WriteXm(MelodyModule(4, 2, 1, "second"))), 0);
  // Starting the second song closes the first song's device before opening it again, so there are
  // two opens and one close.
  EXPECT_EQ(d.opens.load(), 2);
  EXPECT_EQ(d.closes.load(), 1);
  EXPECT_STREQ(ModuleTitle(), "second");
  ASSERT_TRUE(PlayTo(1));
  EXPECT_NE(ModuleLevels(), 0u);

  std::vector<uint8_t> broken = StreamSong();
  broken.resize(60);  // the header breaks off before the song length
  // The refused start still stops the second song first, so the player ends idle rather than
  // keeping the song that played.
  EXPECT_EQ(Start(broken), 0);
  ExpectIdle("after a refused module");
  EXPECT_EQ(d.starts.load(), 2) << "the refused module never reached the device";
}

TEST_F(PlayerLifecycleTest, ANullSourceIsAStop) {
  ASSERT_NE(Start(StreamSong()), 0);
  // A null source with no flags stops the playing song, closing its device, and returns 0 like any
  // failed start.
  EXPECT_EQ(StartModule(nullptr, 0, 0), 0);
  ExpectIdle("after StartModule(null)");
  EXPECT_EQ(TheManualDevice().closes.load(), 1);
  // A length and SOURCE_MEMORY do not matter here: the null pointer is refused before any device
  // is opened, so opens stays at the first Start's 1.
  EXPECT_EQ(StartModule(nullptr, 100, SOURCE_MEMORY), 0);
  EXPECT_EQ(TheManualDevice().opens.load(), 1) << "a null source opens nothing";
}

struct FlagsCase {
  uint32_t flags;
  bool starts;
  bool paused;
  bool once;
};

TEST_F(PlayerLifecycleTest, FlagsPickTheSourceAndModeAndTheRestIsIgnored) {
  const std::vector<uint8_t> song = StreamSong();
  // Bits other than the source bits, START_PAUSED and PLAY_ONCE change nothing, as the fourth case
  // shows with bits 4, 32, 0x10000 and the top bit set.
  const FlagsCase cases[] = {
      {SOURCE_MEMORY, true, false, false},
      {SOURCE_MEMORY | SOURCE_FILE, true, false, false},  // memory wins
      {SOURCE_FILE, false, false, false},                 // the bytes are no file name
      {SOURCE_MEMORY | 4 | 32 | 0x10000 | 0x80000000u, true, false, false},
      {SOURCE_MEMORY | START_PAUSED, true, true, false},
      {SOURCE_MEMORY | PLAY_ONCE, true, false, true},
  };
  for (const FlagsCase& c : cases) {
    PauseModule();  // while idle only the flag is set; StartModule sets it anew
    const int result = StartModule(song.data(), static_cast<uint32_t>(song.size()), c.flags);
    EXPECT_EQ(result != 0, c.starts) << std::hex << c.flags;
    EXPECT_EQ(ModulePlaying(), c.starts) << std::hex << c.flags;
    // PauseModule set the flag before each start, yet it stays set only in the START_PAUSED case.
    EXPECT_EQ(ModulePlayer().paused.load(), c.paused) << std::hex << c.flags;
    EXPECT_EQ(ModulePlayer().play_once, c.once) << std::hex << c.flags;
    StopModule();
  }
}

TEST_F(PlayerLifecycleTest, TheFileAndResourceSourcesPlayTheSameSong) {
  const std::vector<uint8_t> song = WriteXm(MelodyModule(4, 2, 1, "sources"));
  const std::vector<BlockRecord> ref = RenderBlocks(song, 1);
  ASSERT_EQ(ref.size(), 1u);

  char path[] = "/tmp/player_lifecycle_XXXXXX";
  // mkstemp replaces the XXXXXX and creates the file; with SOURCE_FILE the pointer is taken as
  // this path and the length 0 is not used.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, song.data(), song.size()), static_cast<ssize_t>(song.size()));
  close(fd);
  ASSERT_NE(StartModule(path, 0, SOURCE_FILE), 0);
  EXPECT_STREQ(ModuleTitle(), "sources");
  ASSERT_TRUE(PlayTo(0));
  EXPECT_EQ(Heard(), ref[0].pcm);
  std::remove(path);
  EXPECT_EQ(StartModule(path, 0, SOURCE_FILE), 0) << "a missing file is refused";
  ExpectIdle("after a missing file");

  // Each entry carries a name, a number and the bytes; flags 0 makes StartModule look its argument
  // up in this table.
  const Resource resources[] = {{"TUNE", 7, song.data(), static_cast<uint32_t>(song.size())}};
  const ResourceTable table = {resources, 1};
  SetResourceTable(0, &table);
  // The test expects "tune" to find the entry named "TUNE", so the name lookup ignores case.
  ASSERT_NE(StartModule("tune", 0, 0), 0);
  ASSERT_TRUE(PlayTo(0));
  EXPECT_EQ(Heard(), ref[0].pcm);
  ASSERT_NE(StartModule(ResourceNumber(7), 0, 0), 0);
  EXPECT_STREQ(ModuleTitle(), "sources");
  // A name that is not in the table fails the start.
  EXPECT_EQ(StartModule("other", 0, 0), 0);
  // The table is cleared so that later tests find no resources.
  SetResourceTable(0, nullptr);
}

TEST_F(PlayerLifecycleTest, ADeviceThatCannotOpenOrStartMakesTheStartFail) {
  const std::vector<uint8_t> song = StreamSong();
  ManualDevice& d = TheManualDevice();

  // With no device set, the start fails before anything is opened.
  SetSoundDevice(nullptr);
  EXPECT_EQ(Start(song), 0);
  ExpectIdle("without a device");
  EXPECT_EQ(d.opens.load(), 0);

  SetSoundDevice(&ManualSoundDevice());
  // The open is refused, so nothing is counted as opened and nothing needs closing.
  d.refuse_open = true;
  EXPECT_EQ(Start(song), 0);
  ExpectIdle("with a device that cannot open");
  EXPECT_EQ(d.opens.load(), 0);
  EXPECT_EQ(d.closes.load(), 0);

  d.refuse_open = false;
  // Here the open succeeds and the start is refused, so the failed start closes the device it
  // opened: one open, one close.
  d.refuse_start = true;
  EXPECT_EQ(Start(song), 0);
  ExpectIdle("with a device that cannot start");
  EXPECT_EQ(d.opens.load(), 1);
  EXPECT_EQ(d.closes.load(), 1);

  d.refuse_start = false;
  EXPECT_NE(Start(song), 0) << "the player recovers once the device works";
}

TEST_F(PlayerLifecycleTest, APlayOnceSongThatEndsWithinThePrefillPlaysThenLeavesThePlayerIdle) {
  // Two rows of one tick: the song is over after 1920 frames, in block 1.
  const std::vector<uint8_t> tiny = WriteXm(MelodyModule(2, 1, 1, "tiny"));
  const ManualDevice& d = TheManualDevice();
  EXPECT_NE(Start(tiny, PLAY_ONCE), 0) << "the module is sound";
  EXPECT_TRUE(ModulePlaying()) << "it is still to be heard";
  EXPECT_STREQ(ModuleTitle(), "tiny");
  EXPECT_EQ(d.starts.load(), 1);
  // Played to its end and one block of silence past it: (1920 + 1024) x 4
  // bytes, within block 2; the player stops when the device reaches block 3.
  for (int played = 0; played < 3; ++played) ASSERT_TRUE(PlayTo(played)) << played;
  // PlayTo fails because the streaming thread no longer waits on the device for block 3.
  EXPECT_FALSE(PlayTo(3)) << "the thread stops asking once the song was heard";
  // The player stops itself on the streaming thread, so the test polls ModulePlaying for up to ten
  // seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ModulePlaying() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ExpectIdle("after a song shorter than the ring");
  EXPECT_EQ(d.closes.load(), 1);
  // After the self-stop, StopModule finds nothing to close and the close count stays at 1.
  EXPECT_EQ(StopModule(), 0);
  EXPECT_EQ(d.closes.load(), 1);

  ASSERT_NE(Start(tiny), 0);
  // Block 5 lies past the 1920 frames of the song, so the player is still playing only because the
  // song loops.
  ASSERT_TRUE(PlayTo(5));
  EXPECT_TRUE(ModulePlaying()) << "without PLAY_ONCE it loops";
}

}  // namespace
