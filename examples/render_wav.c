/* render_wav: renders an XM module to a WAV file with xmdeck, played once,
 * exactly as `xmrender IN.xm OUT.wav` renders it (the same PCM, sample for
 * sample, and the same file).
 *
 *     render_wav IN.xm OUT.wav
 *
 * Build: cc render_wav.c $(pkg-config --cflags --libs xmdeck) -o render_wav
 * or with CMake: this folder's CMakeLists.txt.
 */
#include <stdio.h>
#include <stdint.h>
#include <string.h>
#include <xmdeck.h>

/* A song that never ends is cut here, as xmrender cuts it. */
#define MAX_FRAMES ((int64_t)20 * 60 * XMDECK_RATE)
#define CHUNK 1024

static void put16(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)(v >> 8 & 0xFF);
}

static void put32(unsigned char *p, uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

/* The 44-byte header of a 48000 Hz 16-bit stereo PCM WAV file. */
static void wav_header(unsigned char h[44], uint32_t data_bytes)
{
    memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);              /* format chunk size */
    put16(h + 20, 1);               /* PCM */
    put16(h + 22, 2);               /* channels */
    put32(h + 24, XMDECK_RATE);     /* frames per second */
    put32(h + 28, XMDECK_RATE * 4); /* bytes per second */
    put16(h + 32, 4);               /* bytes per frame */
    put16(h + 34, 16);              /* bits per sample */
    memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

int main(int argc, char **argv)
{
    int16_t pcm[2 * CHUNK];
    unsigned char bytes[4 * CHUNK], header[44];
    int64_t frames = 0;
    int n, i, ok;
    xmdeck *deck;
    FILE *out;

    if (argc != 3) {
        fprintf(stderr, "usage: render_wav IN.xm OUT.wav\n");
        return 2;
    }
    deck = xmdeck_new();
    if (deck == NULL) {
        fprintf(stderr, "render_wav: out of memory\n");
        return 1;
    }
    if (xmdeck_load_file(deck, argv[1], 0) != XMDECK_OK) {
        fprintf(stderr, "render_wav: %s: %s\n", argv[1], xmdeck_message(deck));
        xmdeck_free(deck);
        return 1;
    }
    out = fopen(argv[2], "wb");
    if (out == NULL) {
        perror(argv[2]);
        xmdeck_free(deck);
        return 1;
    }
    /* The sizes are known at the end: the header is written again then. */
    wav_header(header, 0);
    ok = fwrite(header, 1, sizeof header, out) == sizeof header;
    while (ok && frames < MAX_FRAMES) {
        int want = MAX_FRAMES - frames < CHUNK ? (int)(MAX_FRAMES - frames) : CHUNK;
        n = xmdeck_render_s16(deck, pcm, want);
        if (n <= 0) break; /* the song has ended */
        for (i = 0; i < 2 * n; ++i) put16(bytes + 2 * i, (uint16_t)pcm[i]); /* little-endian */
        ok = fwrite(bytes, 4, (size_t)n, out) == (size_t)n;
        frames += n;
    }
    wav_header(header, (uint32_t)(frames * 4));
    ok = ok && fseek(out, 0, SEEK_SET) == 0 && fwrite(header, 1, sizeof header, out) == sizeof header;
    ok = fclose(out) == 0 && ok;
    xmdeck_free(deck);
    if (!ok) {
        fprintf(stderr, "render_wav: %s: cannot write\n", argv[2]);
        remove(argv[2]);
        return 1;
    }
    return 0;
}
