// Pointer and keyboard events: queued by a driver, applied at the frame's input phase, routed
// to the top-most UI element or else to the collider under the pointer.
#include "engine/engine_impl.h"

namespace rt {

// --- driver side -----------------------------------------------------------------------------

void Input::MovePointer(Vec2 screen) { queue_.push_back({Event::Kind::Move, screen, Key::Space, {}}); }
// A press or release carries no position of its own. It is routed at the position left by the last
// Move applied before it, so a driver queues MovePointer first and PressPointer after.
void Input::PressPointer() { queue_.push_back({Event::Kind::Press, {}, Key::Space, {}}); }
void Input::ReleasePointer() { queue_.push_back({Event::Kind::Release, {}, Key::Space, {}}); }
void Input::PressKey(Key k) { queue_.push_back({Event::Kind::Key, {}, k, {}}); }
void Input::TypeText(std::string utf8) { queue_.push_back({Event::Kind::Text, {}, Key::Space, std::move(utf8)}); }
void Input::Backspace() { queue_.push_back({Event::Kind::Backspace, {}, Key::Space, {}}); }
void Input::Submit() { queue_.push_back({Event::Kind::Submit, {}, Key::Space, {}}); }

// --- routing ---------------------------------------------------------------------------------

namespace {

// A component that is dead, waiting to be destroyed or disabled neither takes a press nor counts
// as hovered.
bool Usable(Component& c) { return !EngineInternals::Dead(c) && !EngineInternals::DestroyPending(c) && c.enabled(); }

// Whether a component takes presses (and so hides what lies under it).
bool TakesPointer(Component& c) {
  const uint32_t h = EngineInternals::Hooks(c);
  if (h & (kKindButton | kKindSlider | kKindInputField)) return true;
  if (h & kKindImage) {
    auto& img = static_cast<Image&>(c);
    return img.blocksPointer && img.enabledImage;
  }
  return false;
}

// The best candidate so far in one walk; bestOrder means something only once best is set.
struct UiPick {
  Component* best = nullptr;
  int bestOrder = 0;
};

// Depth-first in draw order: later in the walk is drawn above (children over parents).
void WalkUi(GameObject& o, Vec2 p, UiPick& pick) {
  // Returning here skips the children too, so an inactive object hides its whole subtree from the
  // pointer.
  if (EngineInternals::Dead(o) || !o.activeSelf()) return;
  UIRect* rect = nullptr;
  Component* taker = nullptr;
  for (const auto& sp : EngineInternals::Components(o)) {
    Component& c = *sp;
    if (!Usable(c)) continue;
    const uint32_t h = EngineInternals::Hooks(c);
    if ((h & kKindUIRect) && !rect) rect = static_cast<UIRect*>(&c);
    // Button, slider and field outrank a plain blocking image on the same object.
    if (TakesPointer(c) && (!taker || (EngineInternals::Hooks(*taker) & kKindImage))) taker = &c;
  }
  // An object needs both a taker and a rect to be picked. A miss does not stop the walk: children
  // may lie outside their parent's rect, so they are still tested below.
  if (taker && rect && rect->ScreenRect().Contains(p)) {
    // The >= lets the later of two equals win, which is the one drawn above. Elements met with
    // orders 0, 5, 5, 3 leave the second 5 picked. Orders compare across the whole walk, so a
    // child with a lower order than its parent loses to it.
    if (!pick.best || rect->sortOrder >= pick.bestOrder) {
      pick.best = taker;
      pick.bestOrder = rect->sortOrder;
    }
  }
  for (const auto& ch : EngineInternals::Children(o))
    if (GameObject* g = ch.get()) WalkUi(*g, p, pick);
}

// Turns the pointer's x into a fraction of the slider's width: with the rect at x 100 and 200
// wide, a pointer at 150 gives 0.25. During a drag the pointer can leave the rect, so the fraction
// can fall below 0 or above 1 (350 gives 1.25) when it reaches SetValue.
void SliderFollow(Slider& s, Vec2 p) {
  UIRect* r = EngineInternals::RectOf(s.gameObject());
  if (!r) return;
  const PixelRect px = r->ScreenRect();
  // A rect without width would make the division below meaningless, so the value stays as it was.
  if (px.w <= 0.0f) return;
  s.SetValue((p.x - px.x) / px.w);
}

void SendPointer(GameObject& o, bool down) {
  auto& comps = EngineInternals::Components(o);
  // Goes by index and rereads size() on each turn, because a handler may add components to this
  // object and a growing list would invalidate iterators.
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (EngineInternals::Dead(*c) || EngineInternals::DestroyPending(*c) || !EngineInternals::Awoken(*c)) continue;
    if (down) c->OnPointerDown();
    else c->OnPointerUp();
  }
}

// UI comes first: a press that lands on any pointer-taking element ends there and never reaches
// the physics world, even when that element is a plain image or a control that is not
// interactable.
void RoutePress(Engine& e) {
  Engine::Impl& m = EngineInternals::ImplOf(e);
  const Vec2 p = m.input.pointerPosition();
  Component* top = EngineInternals::TopUiAt(e, p);
  // Pressing anywhere but on the focused field, empty space included, takes its focus away;
  // pressing the field again keeps it.
  if (InputField* f = m.focusedField.get(); f && f != top) {
    f->focused = false;
    m.focusedField = nullptr;
  }
  if (top) {
    const uint32_t h = EngineInternals::Hooks(*top);
    if (h & kKindButton) {
      auto* b = static_cast<Button*>(top);
      if (b->interactable) {
        b->pressed = true;
        m.pressedButton = b;
      }
    } else if (h & kKindSlider) {
      auto* s = static_cast<Slider*>(top);
      if (s->interactable) {
        m.draggedSlider = s;
        SliderFollow(*s, p);
      }
    } else if (h & kKindInputField) {
      auto* f = static_cast<InputField*>(top);
      f->focused = true;
      m.focusedField = f;
    }
    return;
  }
  Camera* cam = e.mainCamera();
  if (!cam) return;
  const Ray ray = cam->ScreenPointToRay(p);
  // Trigger volumes (a table's drop zone) never take the press from what lies inside them.
  const std::optional<RaycastHit> hit = e.physics().Raycast(ray, false);
  if (!hit || !hit->collider) return;
  GameObject& o = hit->collider->gameObject();
  // Remembered so that the release goes to the object that got the press, wherever the pointer is
  // by then.
  m.pointerPressedObject = Ref<GameObject>(&o);
  SendPointer(o, true);
}

void RouteRelease(Engine& e) {
  Engine::Impl& m = EngineInternals::ImplOf(e);
  const Vec2 p = m.input.pointerPosition();
  m.draggedSlider = nullptr;
  if (GameObject* o = m.pointerPressedObject.get()) {
    // Cleared before the handlers run, so the finished press is no longer recorded while they do
    // their work.
    m.pointerPressedObject = nullptr;
    SendPointer(*o, false);
  }
  if (Button* b = m.pressedButton.get()) {
    m.pressedButton = nullptr;
    b->pressed = false;
    // A click needs press and release on the same button: sliding off it, or another element now
    // covering it, cancels the click, as does the button ceasing to be interactable in between.
    if (b->interactable && EngineInternals::TopUiAt(e, p) == b) b->Click();
  }
}

// Focus is checked when it is used: a field that was disabled, hidden or unfocused since the last
// event is dropped here, and the text meant for it is discarded.
InputField* Focused(Engine::Impl& m) {
  InputField* f = m.focusedField.get();
  if (f && (!f->focused || !f->gameObject().activeInHierarchy() || !f->enabled())) {
    f->focused = false;
    m.focusedField = nullptr;
    return nullptr;
  }
  return f;
}

}  // namespace

UIRect* EngineInternals::RectOf(const GameObject& o) {
  for (const auto& sp : EngineInternals::Components(const_cast<GameObject&>(o)))
    if ((Hooks(*sp) & kKindUIRect) && !Dead(*sp) && !DestroyPending(*sp)) return static_cast<UIRect*>(sp.get());
  return nullptr;
}

Component* EngineInternals::TopUiAt(Engine& e, Vec2 p) {
  if (EngineInternals::ImplOf(e).uiElements.empty()) return nullptr;
  UiPick pick;
  // Starts from the roots only, since WalkUi reaches the children itself; among roots with equal
  // sort orders, the one later in the object list wins.
  for (const auto& o : EngineInternals::ImplOf(e).objects)
    if (!Dead(*o) && !o->parent() && Live(*o)) WalkUi(*o, p, pick);
  return pick.best;
}

void EngineInternals::ApplyInput(Engine& e) {
  Engine::Impl& m = EngineInternals::ImplOf(e);
  Input& in = m.input;
  if (in.queue_.empty()) return;
  m.inputScratch.clear();
  // Handlers called below may queue new events. After the swap those go into the other buffer and
  // wait for the next call, so the list being walked never changes.
  m.inputScratch.swap(in.queue_);
  for (Input::Event& ev : m.inputScratch) {
    switch (ev.kind) {
      case Input::Event::Kind::Move:
        in.pointer_ = ev.position;
        if (Slider* s = m.draggedSlider.get(); s && in.held_) SliderFollow(*s, ev.position);
        break;
      case Input::Event::Kind::Press:
        if (in.held_) break;  // one pointer: a second press (touch and mouse both) is the same press
        in.held_ = true;
        RoutePress(e);
        break;
      case Input::Event::Kind::Release:
        // A release without a held press is dropped. Press, press, release thus routes one press
        // and one release.
        if (!in.held_) break;
        in.held_ = false;
        RouteRelease(e);
        break;
      case Input::Event::Kind::Key: in.keyDown_[static_cast<int>(ev.key)] = true; break;
      case Input::Event::Kind::Text:
        if (InputField* f = Focused(m)) f->Type(ev.text);
        break;
      case Input::Event::Kind::Backspace:
        if (InputField* f = Focused(m)) f->Backspace();
        break;
      case Input::Event::Kind::Submit:
        if (InputField* f = Focused(m)) f->SubmitText();
        break;
    }
  }
  m.inputScratch.clear();
}

// Key events only set flags and no event clears them, so a key reads as down until this runs.
void EngineInternals::ClearKeys(Engine& e) {
  for (bool& k : EngineInternals::ImplOf(e).input.keyDown_) k = false;
}

void EngineInternals::UpdateHover(Engine& e) {
  Engine::Impl& m = EngineInternals::ImplOf(e);
  if (m.buttons.empty()) return;
  const Vec2 p = m.input.pointerPosition();
  bool any = false;
  for (Component* c : m.buttons) {
    auto* b = static_cast<Button*>(c);
    b->hovered = false;
    if (!Usable(*c) || !c->gameObject().activeInHierarchy()) continue;
    // A cheap test of the buttons' own rects decides whether the full UI walk is worth doing. The
    // walk then settles which element is on top, so a covered button does not light up and at most
    // one button is hovered.
    if (UIRect* r = RectOf(c->gameObject()); r && r->ScreenRect().Contains(p)) any = true;
  }
  if (!any) return;
  Component* top = TopUiAt(e, p);
  if (top && (Hooks(*top) & kKindButton)) static_cast<Button*>(top)->hovered = true;
}

}  // namespace rt
