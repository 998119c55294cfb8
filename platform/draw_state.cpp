// Drawing targets and the state BeginDraw opens.
#include "platform/draw.h"
#include "platform/draw_state.h"

namespace {

struct DrawState {
  bool open;          // between a successful BeginDraw and EndDraw
  DrawTarget target;  // what the open drawing paints on
  int32_t mode;       // SetDrawMode bits
  NativeHandle font;  // UseDrawFont value; -1 the system font
};

DrawState state = {false, {0, 0}, 0, -1};

Surface* TargetSurface(const DrawTarget& target) {
  switch (target.kind) {
    case 1: return SpriteSurface(target.handle);
    case 2: return BackBufferSurface();
    case 3: return ImageSurface(target.handle);
    default: return nullptr;
  }
}

}  // namespace

DrawTarget SpriteTarget(Handle sprite) { return {1, sprite}; }
DrawTarget ScreenTarget() { return {2, 0}; }
DrawTarget ImageTarget(Handle image) { return {3, image}; }

int32_t BeginDraw(DrawTarget target) {
  EndDraw();
  if (!TargetSurface(target)) return 0;
  state = {true, target, 0, -1};
  return 1;
}

void EndDraw() { state = {false, {0, 0}, 0, -1}; }

void SetDrawMode(int32_t flags) {
  if (state.open) state.mode = flags;
}

void UseDrawFont(NativeHandle font) {
  if (state.open) state.font = font;
}

Surface* DrawSurface() { return state.open ? TargetSurface(state.target) : nullptr; }
int32_t DrawMode() { return state.mode; }
NativeHandle DrawFont() { return state.font; }
