// The frame loop and the page's events. The page's script calls the quorbit_* functions below
// from its event handlers; nothing here ever blocks: each animation frame steps the engine once
// and draws once.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "desktop/escape_answer.h"
#include "desktop/font_atlas.h"
#include "desktop/frame_renderer.h"
#include "desktop/gl_api.h"
#include "desktop/overlays.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/os.h"
#include "platform/ui.h"
#include "web/browser/page.h"
#include "web/browser/page_audio.h"
#include "web/page_budget.h"
#include "web/pointer_filter.h"

namespace quorbit::web {
namespace {

// A stalled frame (a tab brought back, a busy phone) must not fling the physics forward.
constexpr double kMaxFrameSeconds = 0.1;
constexpr const char* kCanvas = "#canvas";
constexpr const char* kOfflineScene = "GameplayOffline";

// The page's script: whether the phone's keyboard should be up (a text field has the focus),
// and a note that a frame was drawn (the page's first-frame time reads it).
// The page's script is JavaScript, which the C++ formatter would rewrite.
// clang-format off
EM_JS(void, page_set_text_input, (int on), { if (Module.quorbitSetTextInput) Module.quorbitSetTextInput(!!on); });
EM_JS(void, page_frame_drawn, (int frame), { if (Module.quorbitFrameDrawn) Module.quorbitFrameDrawn(frame); });
// clang-format on
// The canvas's pixel ratio: the page's cap (within the screen's own ratio), and the one the
// frame budget picked below it.
// clang-format off
EM_JS(double, page_pixel_ratio_cap, (), {
  return Module.quorbitPixelRatioCap ? Module.quorbitPixelRatioCap() : 1;
});
EM_JS(void, page_set_pixel_ratio, (double ratio), { if (Module.quorbitSetPixelRatio) Module.quorbitSetPixelRatio(ratio); });
// clang-format on

class Overlays : public desktop::OverlayLayer {
 public:
  void DrawOverlay(desktop::UiBatch& batch, desktop::TextPainter& text, int width, int height, float t) override {
    ad.Draw(batch, text, width, height, t);
  }
  desktop::AdVideoOverlay ad;
};

class Page {
 public:
  explicit Page(rt::Engine& engine) : engine_(engine) {}

  bool Start(std::string& error) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = false;
    attrs.depth = true;
    attrs.stencil = false;
    attrs.antialias = false;  // the renderer picks its own samples per quality
    attrs.premultipliedAlpha = false;
    attrs.preserveDrawingBuffer = false;
    attrs.enableExtensionsByDefault = true;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    context_ = emscripten_webgl_create_context(kCanvas, &attrs);
    if (context_ <= 0) {
      error = "this browser offers no WebGL 2";
      return false;
    }
    emscripten_webgl_make_context_current(context_);
    renderer_ = std::make_unique<desktop::FrameRenderer>();
    std::string fontWarning;
    if (!renderer_->Init({"/fonts"}, error, fontWarning)) {
      error = "the browser's WebGL refused the renderer: " + error;
      return false;
    }
    if (!fontWarning.empty()) engine_.Log("page: " + fontWarning);
    UpdateSize();
    last_ = emscripten_get_now();
    emscripten_set_main_loop_arg([](void* self) { static_cast<Page*>(self)->Frame(); }, this, 0, 0);
    return true;
  }

  void Pointer(const PagePointer& e) {
    const std::optional<PointerStep> step = filter_.Take(e);
    if (!step) return;
    renderer_->WakePictures();  // a touch wakes a resting menu, as the mouse does on desktop
    if (overlays_.ad.visible()) {
      // The video takes the pointer; only its close control answers, and a held item is let go.
      if (step->kind == PointerStep::Kind::Press && overlays_.ad.HitsClose(step->position, width_, height_))
        (void)engine_.ads().rewardedVideo().Close();
      if (step->kind == PointerStep::Kind::Release) Feed(engine_.input(), *step);
      return;
    }
    Feed(engine_.input(), *step);
  }

  // Whether a tap at `p` lands on a shown text field: the page opens the phone's keyboard from
  // inside the tap's own event, which is the only place some phones open it from.
  bool TextFieldAt(rt::Vec2 p) {
    if (overlays_.ad.visible()) return false;
    for (rt::InputField* f : engine_.FindAll<rt::InputField>()) {
      if (!f->enabled() || !f->gameObject().activeInHierarchy()) continue;
      const rt::UIRect* rect = f->GetComponent<rt::UIRect>();
      if (rect && rect->ScreenRect().Contains(p)) return true;
    }
    return false;
  }

  void Key(int code) {
    renderer_->WakePictures();
    rt::Input& in = engine_.input();
    switch (code) {
      case 1: Escape(); break;
      case 2:
        if (textInput_) in.Backspace();
        break;
      case 3:
        if (textInput_) in.Submit();
        break;
      case 4:
        if (!textInput_) in.PressKey(rt::Key::Space);
        break;
      case 5:
        if (!textInput_) in.PressKey(rt::Key::E);
        break;
      default: break;
    }
  }

  void Text(const char* utf8) {
    if (!textInput_ || !utf8 || !*utf8) return;
    renderer_->WakePictures();
    engine_.input().TypeText(utf8);
  }

  // A hidden page (another tab, a locked phone) gets no frames: an offline level is paused as
  // Escape pauses it, at once (a frame of no time opens its dialog), and the preferences are
  // stored. A held item is let go, as the finger that held it is gone.
  void Visibility(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (hidden) {
      if (const std::optional<PointerStep> up = filter_.LetGo()) Feed(engine_.input(), *up);
      if (engine_.sceneName() == kOfflineScene && !desktop::FindTopDialog(renderer_->frame()).any() &&
          !overlays_.ad.visible())
        Escape();
      engine_.Step(0.0f);
      engine_.SetPaused(true);
    } else {
      engine_.SetPaused(false);
      last_ = emscripten_get_now();
    }
  }

  void StartSound(int sampleRate) {
    if (sound_ || sampleRate <= 0) return;
    auto out = std::make_unique<PageAudioOutput>(sampleRate);
    audio_ = out.get();
    engine_.audio().SetOutput(std::move(out));
    sound_ = true;
  }

  float* MixSound(int frames) { return audio_ ? audio_->Mix(frames) : nullptr; }

  // What the last frame drew with, for the page's tests and the settings' line.
  std::string Graphics() const {
    const desktop::QualityInUse& q = renderer_->qualityInUse();
    char line[256];
    std::snprintf(line, sizeof line,
                  "{\"samples\":%d,\"post\":%s,\"asked\":%d,\"dropped\":%d,\"pixelRatio\":%.2f,\"budgetMs\":%.3f}",
                  renderer_->samplesUsed(), renderer_->postUsed() ? "true" : "false", q.asked, q.dropped,
                  budget_.state().pixelRatio, budget_.budgetSeconds() * 1000.0);
    return line;
  }

  // Another frame budget (a test's way to make every frame too long, or none).
  void SetFrameBudget(double seconds) { budget_.SetBudget(seconds); }

 private:
  void UpdateSize() {
    int w = 1, h = 1;
    emscripten_get_canvas_element_size(kCanvas, &w, &h);
    width_ = std::max(1, w);
    height_ = std::max(1, h);
    engine_.screen().width = width_;
    engine_.screen().height = height_;
  }

  void Frame() {
    const double now = emscripten_get_now();
    const double dt = std::clamp((now - last_) / 1000.0, 0.0, kMaxFrameSeconds);
    last_ = now;
    UpdateSize();
    overlays_.ad.Update(engine_.ads().rewardedVideo().showState());
    engine_.Step(float(dt));
    uiTime_ += dt;
    renderer_->Render(engine_, width_, height_, float(uiTime_), &overlays_);
    if (const std::string refusal = renderer_->TakeRefusalNotice(); !refusal.empty()) engine_.Log("page: " + refusal);
    KeepToBudget((emscripten_get_now() - now) / 1000.0, dt);
    SetTextInput(renderer_->frame().textFieldFocused && !overlays_.ad.visible());
    ++frames_;
    page_frame_drawn(frames_);
  }

  // The same frame budget as the window's: the costliest parts of the chosen quality go first
  // while frames run long and come back when there is room; past the last part the canvas's
  // pixel ratio steps down (never below 1), and up again first when there is room. The
  // engine's graphics say what is left out, for the settings to show.
  void KeepToBudget(double workSeconds, double intervalSeconds) {
    const desktop::QualityInUse& inUse = renderer_->qualityInUse();
    if (const double cap = page_pixel_ratio_cap(); cap != cap_) {
      cap_ = cap;
      budget_.SetPixelRatioCap(cap);
    }
    const PageBudgetState state = budget_.AddFrame(workSeconds, intervalSeconds, inUse.asked, inUse.askedKey,
                                                   !renderer_->reusedLastFrame());
    renderer_->SetDroppedParts(state.partsDropped);
    if (state.pixelRatio != ratioShown_) {
      ratioShown_ = state.pixelRatio;
      page_set_pixel_ratio(state.pixelRatio);
    }
    rt::Graphics& g = engine_.graphics();
    g.antiAliasingLeftOut = inUse.multisamplingDropped;
    g.effectsLeftOut = inUse.postEffectsDropped;
    g.shadowsLeftOut = inUse.shadowsDropped;
  }

  void SetTextInput(bool on) {
    if (on == textInput_) return;
    textInput_ = on;
    page_set_text_input(on ? 1 : 0);
  }

  // Escape (a phone's back gesture reaches the page as no key): close what is on top, else the
  // scene's own answer (the pause dialog). A page is never quit from inside.
  void Escape() {
    if (overlays_.ad.visible()) {
      (void)engine_.ads().rewardedVideo().Close();
      return;
    }
    desktop::AnswerEscape(engine_, renderer_->frame());
  }

  rt::Engine& engine_;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
  std::unique_ptr<desktop::FrameRenderer> renderer_;
  Overlays overlays_;
  PointerFilter filter_;
  PageBudget budget_{1.0};
  double cap_ = 0.0;
  double ratioShown_ = 0.0;
  PageAudioOutput* audio_ = nullptr;
  int width_ = 1, height_ = 1;
  int frames_ = 0;
  double last_ = 0.0;
  double uiTime_ = 0.0;
  bool textInput_ = false;
  bool hidden_ = false;
  bool sound_ = false;
};

Page* g_page = nullptr;  // the one page; it lives as long as the tab

}  // namespace

bool StartPage(rt::Engine& engine, std::string& error) {
  auto page = std::make_unique<Page>(engine);
  if (!page->Start(error)) return false;
  g_page = page.release();
  return true;
}

}  // namespace quorbit::web

// What the page's script calls. Positions are drawing-buffer pixels from the canvas's top-left.
extern "C" {

EMSCRIPTEN_KEEPALIVE void quorbit_pointer(int phase, int id, int mouse, int button, float x, float y) {
  using quorbit::web::PagePointer;
  if (!quorbit::web::g_page || phase < 0 || phase > 3) return;
  PagePointer e;
  e.phase = static_cast<PagePointer::Phase>(phase);
  e.id = id;
  e.mouse = mouse != 0;
  e.button = button;
  int w = 1, h = 1;
  emscripten_get_canvas_element_size(quorbit::web::kCanvas, &w, &h);
  e.position = {x, float(h) - y};
  quorbit::web::g_page->Pointer(e);
}

EMSCRIPTEN_KEEPALIVE int quorbit_text_field_at(float x, float y) {
  if (!quorbit::web::g_page) return 0;
  int w = 1, h = 1;
  emscripten_get_canvas_element_size(quorbit::web::kCanvas, &w, &h);
  return quorbit::web::g_page->TextFieldAt({x, float(h) - y}) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void quorbit_key(int code) {
  if (quorbit::web::g_page) quorbit::web::g_page->Key(code);
}

EMSCRIPTEN_KEEPALIVE void quorbit_text(const char* utf8) {
  if (quorbit::web::g_page) quorbit::web::g_page->Text(utf8);
}

EMSCRIPTEN_KEEPALIVE void quorbit_visibility(int hidden) {
  if (quorbit::web::g_page) quorbit::web::g_page->Visibility(hidden != 0);
}

EMSCRIPTEN_KEEPALIVE void quorbit_sound_start(int sampleRate) {
  if (quorbit::web::g_page) quorbit::web::g_page->StartSound(sampleRate);
}

EMSCRIPTEN_KEEPALIVE float* quorbit_sound_mix(int frames) {
  return quorbit::web::g_page ? quorbit::web::g_page->MixSound(frames) : nullptr;
}

EMSCRIPTEN_KEEPALIVE const char* quorbit_graphics() {
  static std::string answer;
  answer = quorbit::web::g_page ? quorbit::web::g_page->Graphics() : "{}";
  return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE void quorbit_set_frame_budget(double milliseconds) {
  if (quorbit::web::g_page && milliseconds > 0.0) quorbit::web::g_page->SetFrameBudget(milliseconds / 1000.0);
}

}  // extern "C"
