#include "player/effect_commands.h"

// No command is applied yet: the tables are empty and the volume column does
// nothing, so cells play their notes and instruments only. The handlers fill
// these tables, indexed by effect number.
const EffectHandler kRowEffects[kRowEffectCount] = {};
const EffectHandler kTickEffects[kTickEffectCount] = {};

void VolumeColumnRow(uint8_t /*byte*/, Channel& /*channel*/) {}

void VolumeColumnTick(uint8_t /*byte*/, Channel& /*channel*/) {}
