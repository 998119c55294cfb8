// Effect objects: every visual element of the demo is one, built once
// (Setup), advanced and drawn once per frame (Update) and released at the end
// (Destroy), always through the three slots of its EffectOps.
//
// An object is a plain record of its kind whose first field is the
// EffectObject header (the pointer to its operation table); the kind's own
// fields follow. Records come zero-filled from AllocateMemory, so every
// counter, position, flag and tick starts at 0. Each kind has one constant
// table of operations (objects of a kind share it). Setup takes the kind's
// parameter record, which starts with an EffectParams header naming the kind,
// so a record of the wrong kind is refused (Setup returns 0) instead of being
// misread. Main thread only; nothing here allocates after start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/numbers.h"

struct EffectObject;

// The eight kinds, as named in parameter records.
enum class EffectKind : int32_t {
  kSineTitle = 1,
  kGradientBars,
  kGlowField,
  kMaskBar,
  kTextScroller,
  kCaptionLine,
  kPulseRotor,
  kVuRotor,
};

// First field of every kind's parameter record.
struct EffectParams {
  EffectKind kind;  // which kind's record follows
};

// The operation table, in slot order Destroy, Setup, Update.
struct EffectOps {
  // Releases what the object made, then frees the record. Returns 0.
  int32_t (*destroy)(EffectObject* self);
  // Builds sprites, quads and tables from the parameters; 1 = set up, 0 = failed
  // (also for a parameter record of another kind).
  int32_t (*setup)(EffectObject* self, const EffectParams* params);
  // Advances (when due) and draws. `value` is the running flag (0 or 1) or a
  // meter value; kinds that take nothing ignore it. Returns 0.
  int32_t (*update)(EffectObject* self, int32_t value);
};

struct EffectObject {
  const EffectOps* ops;  // the kind's table; never null in a live object
};

// The kind record behind an object, or null when the object is of another
// kind (each kind record has `static const EffectOps kOps` and its
// EffectObject header as first field).
template <typename Kind>
Kind* EffectAs(EffectObject* object) {
  static_assert(offsetof(Kind, base) == 0, "the header must come first");
  return object && object->ops == &Kind::kOps ? reinterpret_cast<Kind*>(object) : nullptr;
}

// The kind's parameter record behind `params`, or null for another kind.
template <typename Params>
const Params* ParamsAs(const EffectParams* params) {
  static_assert(offsetof(Params, head) == 0, "the header must come first");
  return params && params->kind == Params::kKind ? reinterpret_cast<const Params*>(params)
                                                 : nullptr;
}

// Constructor body shared by the kinds: a zero-filled record with its table.
// Null (and nothing made) when memory is short.
template <typename Kind>
EffectObject* NewEffect() {
  void* block = AllocateMemory(static_cast<int64_t>(sizeof(Kind)));
  if (!block) return nullptr;
  Kind* object = new (block) Kind{};
  object->base.ops = &Kind::kOps;
  return &object->base;
}

// Frees a record made by NewEffect.
template <typename Kind>
void FreeEffect(Kind* object) {
  object->~Kind();
  ReleaseMemory(object);
}

// Calls through the table. A null object (a constructor that found no
// memory) is skipped: Setup reports 0, the others do nothing.
template <typename Params>
int32_t SetupEffect(EffectObject* object, const Params& params) {
  return object ? object->ops->setup(object, &params.head) : 0;
}
int32_t UpdateEffect(EffectObject* object, int32_t value);
int32_t DestroyEffect(EffectObject* object);

// The main routine's list of every object, for destroying them all in
// creation order. Slot 0 is never used; slots 1..count hold the objects.
inline constexpr int32_t kRegistrySlots = 257;

struct EffectRegistry {
  EffectObject** slots;  // kRegistrySlots pointers, zeroed when made; null before MakeRegistry
  int32_t count;         // 0..256 objects appended
};

// Allocates the zeroed slots; false (registry left empty) when memory is short.
bool MakeRegistry(EffectRegistry& registry);

// count + 1, slot[count] = object. False when there are no slots or all 256
// are taken; the object is then not registered.
bool AppendEffect(EffectRegistry& registry, EffectObject* object);

// Destroy on slots 1..count in increasing order; the count stays.
void DestroyAllEffects(EffectRegistry& registry);

// Frees the slots (not the objects) and empties the registry.
void ReleaseRegistry(EffectRegistry& registry);

// The clock-paced step several kinds animate by: armed at one call, taken at
// a later call once TickMillis() has passed the due tick.
struct TimedStep {
  uint8_t armed;     // 1 while a step waits for its due tick
  int32_t interval;  // milliseconds, set by Setup
  int32_t due;       // TickMillis value after which the waiting step may happen
};

// Runs the step rule at the start of an Update; true when the kind takes one
// step now. With running 0 (low 8 bits) nothing changes. Otherwise an
// unarmed step is armed for TickMillis() + interval, and a second reading
// strictly later than the due tick takes it and disarms. So the arming call
// never steps, one call takes at most one step, and a due tick that passed
// during a pause fires on the first running call. The comparison is made on
// the difference of the readings, so the tick counter's wrap does not stall it.
bool TakeTimedStep(TimedStep& step, int32_t running);
