/* xmdeck: an XM (FastTracker 2 Extended Module) player in a library.
 *
 * Load a module into a handle, then ask it for PCM whenever your program
 * wants sound: 48000 frames a second, stereo, as 16-bit integers or floats,
 * written into your buffer. No sound device, no thread, no global state.
 *
 *     #include <stdio.h>
 *     #include <xmdeck.h>
 *
 *     int main(int argc, char **argv)  // song.xm -> raw PCM on stdout
 *     {
 *         int16_t pcm[2 * 1024];        // 1024 frames, left and right
 *         int n;
 *         xmdeck *deck = xmdeck_new();
 *         if (!deck || argc != 2 || xmdeck_load_file(deck, argv[1], 0) != XMDECK_OK) {
 *             fprintf(stderr, "%s\n", deck ? xmdeck_message(deck) : "out of memory");
 *             return 1;
 *         }
 *         while ((n = xmdeck_render_s16(deck, pcm, 1024)) > 0)
 *             fwrite(pcm, 4, (size_t)n, stdout);  // | aplay -f S16_LE -c 2 -r 48000
 *         xmdeck_free(deck);
 *         return 0;
 *     }
 *
 * Build: cc song.c $(pkg-config --cflags --libs xmdeck), or in CMake
 * find_package(xmdeck CONFIG REQUIRED) and link xmdeck::xmdeck
 * (xmdeck::xmdeck_static for the static library).
 *
 * PLAYING. A song plays by FastTracker 2's rules (ft2, what XM files are
 * made for) unless loaded with XMDECK_NATIVE, the engine's own rules. It
 * plays once unless loaded with XMDECK_LOOP: to the end of its last row, or
 * to where a position jump, a pattern break or the restart position leads
 * back to a row already played, whichever comes first. A render call then
 * returns fewer frames than asked for, and 0 from then on until a jump
 * (xmdeck_jump) plays it again. Looping, it
 * never ends: at the end of the order list it goes on at the restart
 * position. The PCM does not depend on how the frames are asked for: any
 * sequence of render calls gives the same samples.
 *
 * UNITS. Output: XMDECK_RATE (48000) frames a second; a frame is two
 * samples, left then right, interleaved. int16_t samples are full scale at
 * +-32767; float samples are the same mix before rounding, divided by 32768
 * and clipped where the 16-bit samples clip, to -1.0 .. 32767/32768 (so
 * float x 32768 lies within 0.5 of the 16-bit sample). Time in frames
 * (int64_t) or milliseconds. Orders, patterns, rows, instruments and
 * samples count from 0 (instrument 0 is the one a tracker shows as 01).
 *
 * MEMORY. The library allocates from the heap in two places only:
 * xmdeck_new (the handle, about 77 KB) and the load calls (the song: its
 * samples as 16-bit data, its patterns decoded, a byte per row of the order
 * list; and a copy of a file while it loads, freed before the call
 * returns). The caller's module bytes may be freed as soon as
 * xmdeck_load_memory returns. A load frees the song the handle held
 * before; xmdeck_free frees everything. Rendering, jumping and the queries
 * never allocate, lock, block or make a system call, so they may run in an
 * audio callback.
 *
 * THREADS. Handles are independent: any number may live and play at once,
 * in any threads. One handle must be used by one thread at a time: calls on
 * the same handle from two threads (a render in the audio callback, a
 * position query in the user interface) need the caller's lock around them,
 * e.g. SDL_LockAudioDevice. xmdeck_version and xmdeck_error_text may be
 * called from any thread at any time.
 *
 * ERRORS. Calls that can fail return an int: XMDECK_OK (0), a count (render
 * calls: frames; queries: a number), or one of the negative XMDECK_ERROR_
 * codes below. A failed call leaves the song where it was (only the
 * message changes), except a failed load, which leaves the handle without
 * a song. xmdeck_message tells why the last
 * call on a handle failed, in one short line of English without the file
 * name (e.g. "No such file or directory", "song length 0 is not 1..256").
 * Any input either loads or is refused with a code; none makes the library
 * read or write outside its buffers or crash.
 *
 * LIMITS. Modules up to 512 MiB; 1 to 64 channels; 1 to 256 order
 * positions; up to 255 instruments of up to 16 samples each (the ft2 rules
 * load an instrument with more and skip the rest, the native rules refuse
 * it); samples shorter than 4194304 (2^22) samples; the song's memory is
 * capped at 32 MiB plus 8 times the module's size. The play-once length is
 * measured at load, by running the song without mixing it, up to one hour
 * and at most as many ticks as an hour has at 255 BPM (FT2's fastest
 * tempo): a few milliseconds for most songs, up to about a second for a
 * 64-channel song that never ends. Names are printable ASCII: other bytes
 * read as spaces.
 *
 * The process-wide player of the engine's own programs (StartModule and its
 * sound device) is not part of this library; a handle needs neither.
 */
#ifndef XMDECK_H
#define XMDECK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) && __GNUC__ >= 4
#define XMDECK_API __attribute__((visibility("default")))
#else
#define XMDECK_API
#endif

/* The version of this header; xmdeck_version() gives the library's. */
#define XMDECK_VERSION_MAJOR 0
#define XMDECK_VERSION_MINOR 1
#define XMDECK_VERSION_PATCH 0
#define XMDECK_VERSION_STRING "0.1.0"

#define XMDECK_RATE 48000 /* output frames per second */

/* Load flags (or them together; 0 = ft2 rules, played once). */
#define XMDECK_NATIVE 1u /* play by the engine's native rules instead of ft2's */
#define XMDECK_LOOP 2u   /* loop for ever instead of playing once */

/* Error codes: every failure is one of these. */
#define XMDECK_OK 0
#define XMDECK_ERROR_ARGUMENT (-1) /* a null handle or pointer, a negative count, an index or order
                                      out of range, unknown flag bits */
#define XMDECK_ERROR_NO_SONG (-2)  /* the handle holds no song (none loaded, or the last load failed) */
#define XMDECK_ERROR_OPEN (-3)     /* the file cannot be opened or read (the message has the
                                      system's reason), or is not a regular file */
#define XMDECK_ERROR_FORMAT (-4)   /* not an XM module this player plays: empty, a song length
                                      outside 1..256, no pattern, a channel count outside 1..64, a
                                      sample header larger than 40 bytes */
#define XMDECK_ERROR_LIMIT (-5)    /* past a limit above: a module over 512 MiB, a sample of 2^22
                                      samples or more, more than 16 samples under the native rules */
#define XMDECK_ERROR_MEMORY (-6)   /* out of memory, or headers that claim more memory than the
                                      module's size can fill (the cap above) */

typedef struct xmdeck xmdeck; /* a player handle (opaque) */

/* Where the song stands: the row of the last frame rendered, as of the
 * engine's 1024-frame mixing step (at most 1023 frames, 21 ms, ahead), and
 * the time of exactly that frame. Before the first render, and after a jump
 * until the next render: row 0 of the order it starts at. */
typedef struct xmdeck_position {
    int order;       /* order position, 0 .. xmdeck_orders() - 1 */
    int pattern;     /* the pattern it plays, 0..255 */
    int row;         /* row within that pattern, from 0 */
    int speed;       /* ticks per row */
    int bpm;         /* tempo in beats per minute (2.5 / bpm seconds a tick) */
    int64_t frame;   /* time into the song: frames since its start (48000 a second). A
                        jump sets it to where the play-once pass first reaches that order
                        (an order it never reaches: the nearest earlier one it does);
                        looping, it counts on past the song's length */
    int64_t time_ms; /* the same in milliseconds, rounded down */
} xmdeck_position;

/* What the last render call produced (both output formats are measured on
 * the 16-bit samples); all zero when it produced no frame. */
typedef struct xmdeck_levels {
    int left;       /* mean absolute left sample, 0..32768 */
    int right;      /* mean absolute right sample, 0..32768 */
    int peak_left;  /* largest absolute left sample, 0..32768 */
    int peak_right; /* largest absolute right sample, 0..32768 */
} xmdeck_levels;

/* ---- Library ------------------------------------------------------------ */

/* The library's version, "MAJOR.MINOR.PATCH". */
XMDECK_API const char *xmdeck_version(void);

/* A short static description of an error code ("no song loaded"), or
 * "unknown error code" for any other value. */
XMDECK_API const char *xmdeck_error_text(int code);

/* ---- Handles and loading -------------------------------------------------- */

/* A new handle without a song. NULL when out of memory. */
XMDECK_API xmdeck *xmdeck_new(void);

/* Frees the handle and its song. NULL does nothing. */
XMDECK_API void xmdeck_free(xmdeck *deck);

/* Loads a module from `size` bytes at `data` (read during the call only:
 * they may be freed once it returns) with the given flags, replacing the handle's song; the song
 * starts at its beginning. Measures the play-once length on the way (a few
 * milliseconds for most songs). XMDECK_OK, or ERROR_ARGUMENT (null deck or
 * data, unknown flags), ERROR_FORMAT, ERROR_LIMIT or ERROR_MEMORY; on
 * failure the handle holds no song. */
XMDECK_API int xmdeck_load_memory(xmdeck *deck, const void *data, size_t size, unsigned flags);

/* The same for the module file at `path`; ERROR_OPEN when it cannot be
 * opened or read, is a directory or is not a regular file. */
XMDECK_API int xmdeck_load_file(xmdeck *deck, const char *path, unsigned flags);

/* Why the last failed call on this handle failed (one line, no file name);
 * "" after a successful load until the next failure. Valid until the next
 * call on the handle. */
XMDECK_API const char *xmdeck_message(const xmdeck *deck);

/* ---- Rendering ------------------------------------------------------------ */

/* Renders the next `frames` frames into `out` (2 x frames samples) and
 * returns how many it wrote: `frames`, or fewer where a play-once song
 * ended (the rest of `out` is left as it was), then 0 on every call until a
 * jump. frames = 0 returns 0 (out may then be NULL). ERROR_ARGUMENT for a
 * null deck, a null out with frames > 0 or frames < 0; ERROR_NO_SONG. */
XMDECK_API int xmdeck_render_s16(xmdeck *deck, int16_t *out, int frames);

/* The same as floats (see UNITS); the two calls may be mixed and continue
 * one another. */
XMDECK_API int xmdeck_render_float(xmdeck *deck, float *out, int frames);

/* Moves the song to row 0 of order position `order`, 0 .. xmdeck_orders() - 1:
 * the next frame rendered is that row's first. The voices sound on, as
 * after a position jump in the song. A play-once song that had ended plays
 * again from there. XMDECK_OK, ERROR_ARGUMENT (order out of range) or
 * ERROR_NO_SONG. */
XMDECK_API int xmdeck_jump(xmdeck *deck, int order);

/* ---- Queries (never change the handle) ------------------------------------ */

/* The song's title (up to 20 characters, blanks around it trimmed), the
 * rule set it plays by ("ft2" or "native"), and the names of an instrument
 * and of one of its samples (up to 22 characters, trailing blanks trimmed;
 * "" when unnamed). NULL without a song or for an index out of range. The
 * texts stay valid until the next load or xmdeck_free. */
XMDECK_API const char *xmdeck_title(const xmdeck *deck);
XMDECK_API const char *xmdeck_rules(const xmdeck *deck);
XMDECK_API const char *xmdeck_instrument_name(const xmdeck *deck, int instrument);
XMDECK_API const char *xmdeck_sample_name(const xmdeck *deck, int instrument, int sample);

/* Counts: channels (1..64), order positions (1..256), patterns the file
 * stores (1..65535), instruments (0..255) and the samples of an instrument
 * (0..16). ERROR_NO_SONG without a song; ERROR_ARGUMENT for a null deck or
 * an instrument out of range. */
XMDECK_API int xmdeck_channels(const xmdeck *deck);
XMDECK_API int xmdeck_orders(const xmdeck *deck);
XMDECK_API int xmdeck_patterns(const xmdeck *deck);
XMDECK_API int xmdeck_instruments(const xmdeck *deck);
XMDECK_API int xmdeck_samples(const xmdeck *deck, int instrument);

/* The length of the song played once, in frames (divide by XMDECK_RATE for
 * seconds), whether or not the handle loops: where a play-once render ends.
 * 0 when the song finds no end within an hour (it loops on by itself, as
 * some pattern loops make it do; a play-once render then never ends
 * either). ERROR_ARGUMENT or ERROR_NO_SONG. */
XMDECK_API int64_t xmdeck_length(const xmdeck *deck);

/* Fills *out with where the song stands (see xmdeck_position). XMDECK_OK,
 * ERROR_ARGUMENT (null deck or out) or ERROR_NO_SONG. */
XMDECK_API int xmdeck_get_position(const xmdeck *deck, xmdeck_position *out);

/* Fills *out with the levels of the last render call (see xmdeck_levels).
 * XMDECK_OK, ERROR_ARGUMENT or ERROR_NO_SONG. */
XMDECK_API int xmdeck_get_levels(const xmdeck *deck, xmdeck_levels *out);

#ifdef __cplusplus
}
#endif

#endif /* XMDECK_H */
