#include "player/playback_rules.h"

#include <cstring>
#include <initializer_list>

const PlaybackRules kNativeRules = {
    .name = "native",
    .extra_samples_skipped = false,
};

const PlaybackRules kFt2Rules = {
    .name = "ft2",
    .extra_samples_skipped = true,
};

const PlaybackRules* FindPlaybackRules(const char* name) {
  if (name == nullptr) return nullptr;
  for (const PlaybackRules* rules : {&kNativeRules, &kFt2Rules}) {
    if (std::strcmp(rules->name, name) == 0) return rules;
  }
  return nullptr;
}
