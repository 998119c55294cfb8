/* sdl_play: plays an XM module once through SDL's audio callback, which asks
 * xmdeck for exactly the frames the device wants, and shows where the song
 * stands.
 *
 *     sdl_play FILE.xm          (SDL_AUDIODRIVER chooses the driver)
 *
 * The callback runs in SDL's audio thread and the position is read in the
 * main thread, so the main thread holds SDL's audio lock while it asks:
 * one handle, one thread at a time.
 *
 * Build: cc sdl_play.c $(pkg-config --cflags --libs xmdeck sdl2) -o sdl_play
 * or with CMake: this folder's CMakeLists.txt.
 */
#include <SDL.h>
#include <stdio.h>
#include <xmdeck.h>

struct player {
    xmdeck *deck;
    SDL_atomic_t ended; /* set by the callback when the song has ended */
};

static void SDLCALL fill(void *userdata, Uint8 *stream, int len)
{
    struct player *p = (struct player *)userdata;
    int frames = len / 4;
    int n = xmdeck_render_s16(p->deck, (int16_t *)stream, frames);
    if (n < 0) n = 0;
    if (n < frames) {
        SDL_memset(stream + 4 * n, 0, (size_t)(len - 4 * n)); /* silence after the end */
        SDL_AtomicSet(&p->ended, 1);
    }
}

int main(int argc, char **argv)
{
    struct player p;
    SDL_AudioSpec want, have;
    SDL_AudioDeviceID device;
    xmdeck_position where;
    int64_t length;

    if (argc != 2) {
        fprintf(stderr, "usage: sdl_play FILE.xm\n");
        return 2;
    }
    p.deck = xmdeck_new();
    SDL_AtomicSet(&p.ended, 0);
    if (p.deck == NULL || xmdeck_load_file(p.deck, argv[1], 0) != XMDECK_OK) {
        fprintf(stderr, "sdl_play: %s: %s\n", argv[1], p.deck ? xmdeck_message(p.deck) : "out of memory");
        xmdeck_free(p.deck);
        return 1;
    }
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        fprintf(stderr, "sdl_play: no sound: %s\n", SDL_GetError());
        xmdeck_free(p.deck);
        return 1;
    }
    SDL_zero(want);
    want.freq = XMDECK_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = fill;
    want.userdata = &p;
    /* No changes allowed: SDL converts if the device wants another format. */
    device = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
    if (device == 0) {
        fprintf(stderr, "sdl_play: no sound device: %s\n", SDL_GetError());
        SDL_Quit();
        xmdeck_free(p.deck);
        return 1;
    }
    length = xmdeck_length(p.deck);
    printf("\"%s\", %d channels, %d:%02d\n", xmdeck_title(p.deck), xmdeck_channels(p.deck),
           (int)(length / XMDECK_RATE / 60), (int)(length / XMDECK_RATE % 60));

    SDL_PauseAudioDevice(device, 0);
    while (!SDL_AtomicGet(&p.ended)) {
        SDL_Delay(100);
        SDL_LockAudioDevice(device);
        xmdeck_get_position(p.deck, &where);
        SDL_UnlockAudioDevice(device);
        printf("\r%d:%02d  order %3d  pattern %3d  row %3d", (int)(where.time_ms / 60000),
               (int)(where.time_ms / 1000 % 60), where.order, where.pattern, where.row);
        fflush(stdout);
    }
    printf("\n");
    SDL_Delay(2 * 1000 * have.samples / have.freq); /* what the device still holds */
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    xmdeck_free(p.deck);
    return 0;
}
