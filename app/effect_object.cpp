/*
 * Forwards Update and Destroy through each object's table, keeps the registry that destroys
 * objects in creation order, and runs the wrap-safe timed step.
 */
#include "app/effect_object.h"

#include "platform/clock.h"

int32_t UpdateEffect(EffectObject* object, int32_t value) {
  return object ? object->ops->update(object, value) : 0;
}

int32_t DestroyEffect(EffectObject* object) {
  return object ? object->ops->destroy(object) : 0;
}

bool MakeRegistry(EffectRegistry& registry) {
  registry.count = 0;
  registry.slots = static_cast<EffectObject**>(
      AllocateMemory(static_cast<int64_t>(kRegistrySlots * sizeof(EffectObject*))));
  return registry.slots != nullptr;
}

bool AppendEffect(EffectRegistry& registry, EffectObject* object) {
  // The count is capped at 256 because slot 0 stays unused and slots 1..256 fill the 257-slot
  // array.
  if (!registry.slots || registry.count >= kRegistrySlots - 1) return false;
  registry.count = registry.count + 1;
  registry.slots[registry.count] = object;
  return true;
}

void DestroyAllEffects(EffectRegistry& registry) {
  if (!registry.slots) return;
  for (int32_t index = 1; index <= registry.count; ++index) DestroyEffect(registry.slots[index]);
}

void ReleaseRegistry(EffectRegistry& registry) {
  if (registry.slots) ReleaseMemory(registry.slots);
  registry.slots = nullptr;
  registry.count = 0;
}

namespace {

// Tick arithmetic wraps like the counter itself.
int32_t TickPlus(int32_t tick, int32_t ms) {
  // Unsigned addition wraps around instead of overflowing a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(tick) + static_cast<uint32_t>(ms));
}

bool TickIsAfter(int32_t tick, int32_t due) {
  // For example, with tick 5 and due 0xFFFFFFFE the unsigned difference is 7, which is positive,
  // so the tick counts as later.
  return static_cast<int32_t>(static_cast<uint32_t>(tick) - static_cast<uint32_t>(due)) > 0;
}

}  // namespace

bool TakeTimedStep(TimedStep& step, int32_t running) {
  if ((running & 0xFF) == 0) return false;
  if (step.armed == 0) {
    step.due = TickPlus(TickMillis(), step.interval);
    step.armed = 1;
  }
  // Ties do not count: a reading equal to the due tick waits for a later call.
  if (!TickIsAfter(TickMillis(), step.due)) return false;
  step.armed = 0;
  return true;
}
