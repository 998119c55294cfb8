// The module player: one XM song at a time, streamed to the sound device.
//
// The public operations (StartModule and the rest, at the end of this file)
// work on the process's one player and are called from one thread, the
// program's main thread. Once a song plays, a streaming thread of the
// player's own keeps the device's looping ring filled; the two threads share
// only the paused, stop and playing flags, the output divisor, the jump
// request and the level ring, atomic words each written by one side while
// both run. The device
// and the song pass to the streaming thread when it starts and back when
// StopModule has joined it. The program installs a sound device
// (sound_device.h) with SetSoundDevice before StartModule; without one,
// StartModule fails as with a device that cannot open.
//
// Internal operations (the block fill, the sequencer, the mixer) take the
// state record or the Song in it as a parameter, so a test or an offline
// renderer owns its own instance. The song model's records live in the
// song's arena (released in one step); nothing is allocated while playing.
// Fields marked "shared" are read by another thread than the one filling
// blocks.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/arena.h"
#include "player/mixer.h"
#include "player/module_source.h"
#include "player/playback_rules.h"
#include "player/song.h"
#include "player/sound_device.h"

struct PlayedRows;  // played_rows.h

inline constexpr int kRingBlocks = 16;                  // blocks in the output ring
inline constexpr int kRingFrames = kRingBlocks * kBlockFrames;
inline constexpr int kBlockBytes = 4 * kBlockFrames;    // bytes of one block: 2 x 16-bit per frame
inline constexpr int kOutputDivisorUnity = 16;          // output divisor that leaves the mix as is

// Flags of StartModule besides the source bits (module_source.h):
inline constexpr uint32_t PLAY_ONCE = 8;      // stop at the song's end instead of looping
inline constexpr uint32_t START_PAUSED = 16;  // start paused: silence until ResumeModule

// One slot of the level ring: what a block sounded like and where the song
// stood at its end. Each word is written by the fill and read on its own, so
// a reader may pair words of two neighbouring blocks.
struct LevelSlot {
  std::atomic<uint32_t> level;     // left mean |sample| << 16 | right mean |sample|, each 0..32768
  std::atomic<uint32_t> time_ms;   // song time at the end of the block, milliseconds
  std::atomic<uint32_t> position;  // order << 24 | pattern << 16 | row of the row playing
  std::atomic<uint32_t> tempo;     // speed (0..65535) << 16 | frames per tick (0..65535)
  std::atomic<uint32_t> origin;    // order position the song started at or last jumped to
  std::atomic<uint32_t> frames;    // song frames mixed since that start or jump
};

struct PlayerState {
  Song song;                                // song model and tick clock
  char title[kTitleBytes];                  // up to 20 printable characters, zero-filled
  Arena arena;                              // holds every record of the loaded song
  float accumulator[2 * kBlockFrames];      // block mix, left/right per frame, 16-bit units
  int16_t ring[2 * kRingFrames];            // output ring: 16 blocks of 1024 stereo frames
  LevelSlot level_ring[kRingBlocks];        // shared: per block level word and song time
  uint32_t write_block;                     // W, 0..15: the block the next fill writes
  std::atomic<uint32_t> read_slot;          // R, 0..15; shared: slot the readers report
  std::atomic<bool> paused;                 // shared (written by the controlling thread)
  bool play_once;                           // PLAY_ONCE: the song's end stops the fill
  bool last_row;                            // play-once: the order list's end was reported;
                                            // the next row start ends the song
  bool song_ended;                          // set by the fill at the song's end; the owner stops
  int32_t end_frames;                       // frames of the last filled block before the end
  uint64_t fills;                           // blocks filled since the start, pre-fill included
  uint64_t end_byte;                        // once ended: device position after the last frame
  int32_t origin_order;                     // order the song started at or last jumped to
  uint32_t origin_frames;                   // song frames mixed since then
  std::atomic<int32_t> jump_request;        // shared (JumpModule): order to jump to, -1 none
  std::atomic<int32_t> output_divisor;      // shared (SetModuleVolume): samples x 16 / divisor;
                                            // 16 = unchanged, 0 = never set
  PlayedRows* played_rows;                  // offline renders: ends at a jump back; null = off
  const PlaybackRules* rules;               // rule set of the next load; null = native
  const SoundDevice* device;                // the open sound device, or null; the streaming
                                            // thread clears it when it ends the song
  uint64_t play_position;                   // streaming thread: bytes played, as the device said
  std::atomic<bool> stop;                   // shared (StopModule): the streaming thread must end
  std::atomic<bool> playing;                // shared: a song plays, paused or not; cleared by
                                            // whichever thread stops it
};

// Loads a module from an opened reader (LoadModule with an arena capped for
// the source's size and the state's rule set, native when none is set; the
// caller opens and closes the source) and prepares it for playback with
// StartPlayback. Returns false with status (when
// given) set on a refused file or a failed allocation; the caller then
// calls UnloadSong.
bool LoadSong(PlayerState& state, const SourceOps& ops, ModuleReader& reader, uint32_t flags,
              LoadStatus* status);

// Releases everything the loaded song holds and clears the song, the title,
// the level ring and W and R; the paused and play-once flags, the rule set
// and the output divisor stay as they are. Safe to call when nothing is loaded.
void UnloadSong(PlayerState& state);

// Prepares a freshly loaded song for playback: allocates its voice and
// channel tables from the arena, attaches them (SetBpm and the tick clock
// are the loader's) and resets the stream with the start flags. Returns
// false, leaving the state unplayable, when the arena refuses.
bool StartPlayback(PlayerState& state, uint32_t flags);

// Clears the stream part of the state for a freshly loaded song: ring and
// levels zero, W = R = 0, no fill yet, not ended, no jump pending, the
// divisor unchanged, not paused unless START_PAUSED, play-once from
// PLAY_ONCE. The song is left alone.
void ResetStream(PlayerState& state, uint32_t flags);

// Releases what a started song holds (StopModule without ending the
// streaming thread): W = 0; the device, when open, is reset and closed; the
// song is unloaded, the level ring cleared and `playing` cleared. Runs in
// the thread that calls the player's operations once no streaming thread is
// left, or in the streaming thread itself at the end of a play-once song.
void ReleasePlayback(PlayerState& state);

// ---- The player's operations, on the process's one player --------------

// Installs the sound device that later StartModule calls open (null: none).
// The device must outlive its use; the one that plays keeps playing.
void SetSoundDevice(const SoundDevice* device);

// Chooses the rule set that later StartModule calls play by: kNativeRules
// (what a caller who sets nothing gets: the engine's own rules, which the
// demo's music is written for) or kFt2Rules (FastTracker 2's behaviour, for
// modules made in FT2). The song that plays keeps its rules.
void SetModuleRules(const PlaybackRules& rules);

// Chooses where later PLAY_ONCE songs end. Off (what a caller who sets
// nothing gets): at the end of the order list. On: also where a position
// jump or pattern break, or the restart position, leads back to a row
// already played, which is where a song that loops back by a jump ends for
// a listener (and for xmrender). The song that plays keeps its choice. With
// it on, StartModule sizes a record of played rows outside the song's arena.
void SetModuleEndsAtRepeat(bool on);

// Stops whatever played, then loads a module and plays it. The source is
// the module's bytes (SOURCE_MEMORY, length_or_module = their length), a
// file name (SOURCE_FILE) or else a resource name or number
// (length_or_module = the module handle); memory wins when both source bits
// are set. PLAY_ONCE plays the song to its end, last row included, lets the
// device play what the ring still holds and then stops by itself (Idle, as
// after StopModule) instead of looping; START_PAUSED starts paused; 4 and
// the bits above 16 are ignored. The whole ring is mixed before the device
// starts (the music is heard about 340 ms after it was mixed). Returns
// nonzero when the song plays, also a PLAY_ONCE song that ends within that
// first ring (it is heard, then the player stops). Returns 0, leaving the
// player Idle with nothing held, for a null source (which makes it a stop),
// a refused module, no installed device or one that cannot open or start,
// or no streaming thread.
int StartModule(const void* source, uint32_t length_or_module, uint32_t flags);

// Stops the song (the streaming thread ends, the device is reset and closed,
// the song is released) and returns 0. Does nothing when nothing plays. The
// paused flag and the volume stay as they are.
int StopModule();

// Pause and resume: while paused the device plays silence the streaming
// thread keeps writing, and the song stands still. What was mixed before
// still plays out (up to 341 ms); after ResumeModule the song continues
// exactly where it stopped once the silent blocks have played.
void PauseModule();
void ResumeModule();

// The level word of the block being played: left mean |sample| in bits
// 31..16, right in 15..0 (each 0..32768); 0 when nothing plays.
uint32_t ModuleLevels();

// The song time in milliseconds at the end of the block being played; it
// stands still while paused; 0 when nothing plays.
uint32_t ModuleTime();

// The playing song's title (up to 20 characters), "" when nothing plays.
// The text stays valid until the next StartModule.
const char* ModuleTitle();

// Output volume: 0 silence, 1..63 attenuate by 16 / (80 - volume) (32 a
// third, 48 a half), 64 and above full. Applies to the blocks mixed from now
// on and to later songs.
void SetModuleVolume(uint32_t volume);

// True while a song plays (also while paused); false once it was stopped or
// a PLAY_ONCE song was heard to its end.
bool ModulePlaying();

// Moves the playing song to row 0 of order position `order` (the last one
// when `order` is past the order list). The streaming thread carries it out
// before it mixes its next block, so the jump is heard after what the ring
// already holds, 320 to 341 ms later. The voices sound on, as after a
// position jump in the song. Does nothing when nothing plays or once a
// PLAY_ONCE song has reached its end; a second request before the first
// was carried out replaces it.
void JumpModule(uint32_t order);

// Where the song stood at the end of the block being played.
struct ModulePositionInfo {
  uint32_t order;         // order position of the row playing, 0..255
  uint32_t pattern;       // its pattern number, 0..255
  uint32_t row;           // row within that pattern
  uint32_t speed;         // ticks per row
  uint32_t bpm;           // beats per minute, from the tick length (exact up to 353)
  uint32_t start_order;   // order position the song started at or was last jumped to
  uint32_t frames;        // song frames played since then, 48000 a second; stands while paused
};

// The position of the block being played, read like ModuleLevels (one block
// old at worst); all zero when nothing plays.
ModulePositionInfo ModulePosition();

// The process's player record, for tests that look at the ring and its
// indexes. Fields written by the streaming thread may be read only while it
// is known to be idle (see the manual sound device of the tests).
const PlayerState& ModulePlayer();
