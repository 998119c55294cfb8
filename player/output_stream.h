// Output stream: the block fill that turns the song into 16-bit stereo PCM,
// and the streaming thread that keeps the device's looping ring filled.
//
// Output format: 48000 frames per second, 2 channels interleaved (left
// first), 16-bit signed. The ring holds 16 blocks of 1024 frames; the fill
// writes block W, its level word and its time stamp, then moves W on. A
// block interleaves the sequencer's ticks with the mixer's segments at the
// exact tick boundaries. Runs in one thread at a time (the starting thread,
// then the streaming thread); allocates nothing and cannot fail.
//
// The ring has one writer (the fill) and one reader (the device, which
// plays it while the fill rewrites the blocks already played). The level
// ring too: the streaming thread writes slot W and moves the read slot R;
// ModuleLevels and ModuleTime read slot R, one atomic word at a time.
#pragma once

#include <cstdint>

#include "player/player.h"

// Fills block W with the next 1024 frames of the song, or with silence while
// paused or after the song ended; writes the song time at the end of the
// block (while paused: the time it stands at), the level word and the
// position into slot W and advances W. A play-once song ends after its last
// row has been mixed in full, where the next row would start; when the
// played-rows watch finds a jump back, the song ends before the repeated
// row. Either way the fill sets song_ended, end_frames (the frames of this
// block that belong to the song) and end_byte, and leaves the rest of the
// block silent; the owner then stops the player.
void FillBlock(PlayerState& state);

// Moves the song to row 0 of order position `order` (the last one when past
// the order list) before the next frame is mixed: the row playing is cut
// off where the last fill stopped, the voices sound on, and the position's
// frame count starts again from there. Also starts the played-rows watch
// anew. Does nothing once the song has ended. Called between fills by the
// thread that fills blocks.
void JumpToOrder(PlayerState& state, int order);

// Converts one block of the accumulator (kBlockFrames stereo frames) to
// 16-bit samples: round to nearest (ties to even), clamp to the 16-bit range,
// then x 16 / divisor (truncating; a divisor below 1 counts as 16). Returns
// the block's level word: the mean absolute left sample (sum / 1024, rounded
// down) in bits 31..16 and the right one in bits 15..0.
uint32_t ConvertBlock(const float* accumulator, int32_t divisor, int16_t* out);

// For offline rendering: fills the next block and returns how many of its
// frames belong to the song (1024, fewer in the block where the song ended,
// 0 once it has ended), with `frames` pointing at the block in the ring.
int RenderNextBlock(PlayerState& state, const int16_t** frames);

// The streaming thread's body, for the player's own thread once the device
// plays the pre-filled ring. It asks the device for its play position,
// sleeps 5 ms, and refills, one block per 5 ms pass, every block the device
// has finished, moving the read slot R on with each so that R is the block
// being played; a jump asked for meanwhile (JumpModule) is carried out just
// before a fill. It returns when the stop flag is set, or once the device
// has played a play-once song's last frame and one block of the silence
// after it, after releasing the device and the song itself
// (ReleasePlayback). No allocation, lock or logging in here.
void StreamThread(PlayerState& state);
