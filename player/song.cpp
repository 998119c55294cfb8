#include "player/song.h"

Sample EmptySample = {};
