/* The header in a C99 program, built with -std=c99 -pedantic-errors: a load
 * from memory and one render, for xmdeck_test.cpp to compare. */
#include "xmdeck.h"

int XmdeckFromC99(const void *data, size_t size, int16_t *out, int frames)
{
    int rendered;
    xmdeck *deck = xmdeck_new();
    if (deck == NULL) return XMDECK_ERROR_MEMORY;
    rendered = xmdeck_load_memory(deck, data, size, 0);
    if (rendered == XMDECK_OK) rendered = xmdeck_render_s16(deck, out, frames);
    xmdeck_free(deck);
    return rendered;
}
