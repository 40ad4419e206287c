#include "desktop/run_window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "desktop/escape_answer.h"
#include "desktop/font_atlas.h"
#include "desktop/frame_budget.h"
#include "desktop/frame_pacer.h"
#include "desktop/frame_renderer.h"
#include "desktop/gl_window.h"
#include "desktop/input_mapper.h"
#include "desktop/link_dialog.h"
#include "desktop/overlays.h"
#include "desktop/screenshot.h"
#include "desktop/sdl_audio_output.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/os.h"
#include "platform/ui.h"

namespace quorbit::desktop {
namespace {

// A stalled frame (window dragged, debugger) must not fling the physics forward.
constexpr double kMaxFrameSeconds = 0.1;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The window's overlays, drawn above the game's UI.
class Overlays : public OverlayLayer {
 public:
  // Later draws cover earlier ones: the quit question lies above the link dialog, and that above
  // the ad. Dispatch gives presses to them in the matching order.
  void DrawOverlay(UiBatch& batch, TextPainter& text, int width, int height, float timeSeconds) override {
    ad.Draw(batch, text, width, height, timeSeconds);
    link.Draw(batch, text, width, height, pointer);
    quit.Draw(batch, text, width, height, pointer);
  }
  AdVideoOverlay ad;
  LinkDialog link;
  QuitConfirm quit;
  rt::Vec2 pointer{0.0f};
};

class WindowRun {
 public:
  WindowRun(rt::Engine& engine, const WindowOptions& options) : engine_(engine), options_(options) {}

  std::optional<int> Run() {
    const Clock::time_point start = Clock::now();
    // The application watches SIGINT/SIGTERM itself; SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Pick the driver from what is there: probing Wayland without one only prints complaints,
    // and SDL's invisible fallbacks (offscreen, dummy) are no window for a player.
    const bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!driverChosen && !std::getenv("WAYLAND_DISPLAY"))
      SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("DISPLAY") ? "x11" : "kmsdrm");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      engine_.Log(std::string("window: no display to open a window on (") + SDL_GetError() + ")");
      SDL_Quit();
      return std::nullopt;
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!driverChosen && (driver == "offscreen" || driver == "dummy")) {
      engine_.Log("window: no display to open a window on");
      SDL_Quit();
      return std::nullopt;
    }
    std::string error;
    window_ = GlWindow::Open("Quorbit", std::max(1, options_.width), std::max(1, options_.height), options_.fullscreen,
                             error);
    if (!window_) {
      engine_.Log("window: " + error);
      SDL_Quit();
      return std::nullopt;
    }
    renderer_ = std::make_unique<FrameRenderer>();
    std::string fontWarning;
    if (!renderer_->Init(FontAtlas::DefaultDirectories(options_.fontDirectory), error, fontWarning)) {
      engine_.LogError("window: the graphics driver refused the renderer: " + error);
      Shutdown();
      return 1;
    }
    if (!fontWarning.empty()) engine_.Log("window: " + fontWarning);
    renderer_->SetReuseStillFrames(options_.reuseStillFrames);
    renderer_->text().SetRecording(bool(options_.afterFrame));
    std::string audioError;
    if (auto out = SdlAudioOutput::Open(audioError)) {
      engine_.audio().SetOutput(std::move(out));
      stats_.sound = true;
    } else {
      engine_.Log("window: no sound device (" + audioError + "); playing silently");
    }
    SDL_StopTextInput();
    UpdateSizes();

    int exitCode = 0;
    FramePacer pacer;
    const bool swapSyncs = window_->ApplySwapPolicy(options_.vsync);
    pace_.Configure(window_->RefreshRate(), swapSyncs);
    // Frames of a set length (tests, shots) are pictures of a quality, not of this machine.
    const bool budgeted = options_.frameBudget &&
                          ((options_.frameTime <= 0.0f && options_.screenshotPath.empty()) || options_.frameCost);
    double elapsed = 0.0;
    double uiTime = 0.0;
    Clock::time_point firstFrameEnd;
    for (int frame = 0;; ++frame) {
      const Clock::time_point frameStart = Clock::now();
      if (options_.beforeFrame) options_.beforeFrame(frame);
      if (!PollEvents()) break;
      const double measured = pacer.Tick();
      if (frame > 0) pace_.AddInterval(measured);
      const double dt = options_.frameTime > 0.0f ? double(options_.frameTime) : std::min(measured, kMaxFrameSeconds);
      overlays_.ad.Update(engine_.ads().rewardedVideo().showState());
      engine_.Step(float(dt));
      // A link no program opened is shown for the player to open by hand.
      for (const std::string& link : engine_.os().TakeUnopenedLinks()) overlays_.link.Show(link);
      elapsed += dt;
      uiTime += dt;
      // A screenshot run the game ends early still shoots the frame it ended in.
      const bool quitting = engine_.quitRequested();
      if (quitting && options_.screenshotPath.empty()) break;

      // A screenshot (or a test's probe) reads the back buffer, so such a run draws every frame
      // into it.
      renderer_->SetScreenKept(screenKept_ && options_.screenshotPath.empty() && !options_.afterFrame);
      renderer_->Render(engine_, drawableW_, drawableH_, float(uiTime), &overlays_);
      if (const std::string refusal = renderer_->TakeRefusalNotice(); !refusal.empty())
        engine_.Log("window: " + refusal);
      SetTextInput(renderer_->frame().textFieldFocused && !overlays_.ad.visible() && !overlays_.quit.visible() &&
                   !overlays_.link.visible());
      ++frames_;
      if (renderer_->reusedLastFrame()) ++stats_.reusedFrames;
      if (renderer_->reusedWholeFrame()) ++stats_.reusedWholeFrames;
      if (options_.afterFrame) {
        const int w = drawableW_, h = drawableH_;
        options_.afterFrame({frames_ - 1, w, h, &renderer_->text().drawn(), [w, h](const rt::PixelRect& r) {
                               const int x0 = std::clamp(int(r.x), 0, w), y0 = std::clamp(int(r.y), 0, h);
                               const int x1 = std::clamp(int(r.x + r.w), x0, w), y1 = std::clamp(int(r.y + r.h), y0, h);
                               return MeanBrightness(x0, y0, x1 - x0, y1 - y0);
                             }});
      }
      const bool timeUp = options_.seconds >= 0.0 && elapsed + 1e-9 >= options_.seconds;
      const bool framesUp = options_.frames > 0 && frames_ >= options_.frames;
      const bool shootAtOnce = !options_.screenshotPath.empty() && options_.seconds < 0.0 && options_.frames <= 0 &&
                               !options_.screenshotWhenDone;
      const bool last = quitting || timeUp || framesUp || shootAtOnce;
      if (last && !options_.screenshotPath.empty()) {
        std::string shotError;
        if (SaveScreenshot(options_.screenshotPath, drawableW_, drawableH_, shotError)) {
          engine_.Log("window: screenshot written to " + options_.screenshotPath);
        } else {
          engine_.LogError("window: " + shotError);
          exitCode = 1;
        }
      }
      // A screen where nothing changed is left as it is: no copy, no present.
      const bool presented = renderer_->presentNeeded();
      if (presented) window_->Swap();
      screenKept_ = true;
      if (frames_ == 1) {
        stats_.firstFrameSeconds = SecondsSince(start);
        firstFrameEnd = Clock::now();
        // The first picture is up: now the 3D pass's programs and meshes, if it had none.
        std::string ignored;
        (void)renderer_->Prepare3D(ignored);
      }
      if (!renderer_->failure3D().empty()) {
        engine_.LogError("window: the graphics driver refused the renderer: " + renderer_->failure3D());
        exitCode = 1;
        break;
      }
      stats_.samples = renderer_->samplesUsed();
      stats_.postProcessing = renderer_->postUsed();
      stats_.vsync = pace_.swapPaces();
      const int targetFps = engine_.time().targetFrameRate;
      if (budgeted) KeepToBudget(SecondsSince(frameStart), targetFps);
      if (last) break;
      // A frame that was not presented did not wait for the display either.
      if (options_.frameTime <= 0.0f && (pace_.Sleeps(targetFps) || !presented)) pacer.Wait(pace_.Rate(targetFps));
    }
    if (frames_ > 1) stats_.averageFrameSeconds = SecondsSince(firstFrameEnd) / double(frames_ - 1);
    stats_.frames = frames_;
    if (options_.stats) *options_.stats = stats_;
    engine_.Quit();
    Shutdown();
    return exitCode;
  }

 private:
  // Feeds the frame's cost to the budget and applies what it decides to the next frame; the
  // engine's graphics say what is left out, for the settings to show.
  void KeepToBudget(double workSeconds, int targetFps) {
    const QualityInUse& inUse = renderer_->qualityInUse();
    if (inUse.askedKey != askedKey_) {
      askedKey_ = inUse.askedKey;
      budget_.SetParts(inUse.asked);
    }
    // Where the swap waits for the display, a frame that fits lasts one refresh: only frames
    // that miss it are over; where the loop sleeps, the work itself is what must fit.
    const double period = 1.0 / pace_.Rate(targetFps);
    const bool swapWaits = pace_.swapPaces() && !pace_.Sleeps(targetFps);
    budget_.SetBudget(swapWaits ? period * 1.25 : period);
    double cost = swapWaits ? pacerInterval_.Tick() : workSeconds;
    if (options_.frameCost) cost = options_.frameCost(inUse);
    budget_.AddFrame(cost, !renderer_->reusedLastFrame());
    renderer_->SetDroppedParts(budget_.dropped());
    rt::Graphics& g = engine_.graphics();
    g.antiAliasingLeftOut = inUse.multisamplingDropped;
    g.effectsLeftOut = inUse.postEffectsDropped;
    g.shadowsLeftOut = inUse.shadowsDropped;
    stats_.droppedParts = inUse.dropped;
    stats_.mostDroppedParts = std::max(stats_.mostDroppedParts, inUse.dropped);
  }

  // The order counts: the engine lets go of the sound output before SDL closes beneath it, and the
  // renderer's OpenGL objects go while the window is still there. It also serves the failed
  // renderer start, where no sound was opened yet.
  void Shutdown() {
    SetTextInput(false);
    engine_.audio().SetOutput(nullptr);
    renderer_.reset();
    window_.reset();
    SDL_Quit();
  }

  // Window units and pixels differ on dense displays: a 540 x 960 window may have 1080 x 1920
  // pixels to draw. The mapper gets both sizes, while the engine's screen and the overlays' hit
  // tests use pixels.
  void UpdateSizes() {
    int ww = 1, wh = 1;
    window_->WindowSize(ww, wh);
    window_->DrawableSize(drawableW_, drawableH_);
    drawableW_ = std::max(1, drawableW_);
    drawableH_ = std::max(1, drawableH_);
    mapper_.SetSizes(ww, wh, drawableW_, drawableH_);
    engine_.screen().width = drawableW_;
    engine_.screen().height = drawableH_;
  }

  void SetTextInput(bool on) {
    // Run calls this every frame, so SDL is bothered only when the state changes.
    if (on == textInput_) return;
    textInput_ = on;
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
  }

  // Returns false when the window should close.
  bool PollEvents() {
    mapper_.SetTextFieldFocused(textInput_);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) return false;
      if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: return false;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
            UpdateSizes();
            screenKept_ = false;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN: screenKept_ = false; break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // A finger held when focus goes may never be lifted here: let it go now.
            if (const std::optional<MappedEvent> m = mapper_.CancelTouch()) Dispatch(*m);
            break;
          case SDL_WINDOWEVENT_MINIMIZED: engine_.SetPaused(true); break;
          case SDL_WINDOWEVENT_RESTORED: engine_.SetPaused(false); break;
          default: break;
        }
        continue;
      }
      if (const std::optional<MappedEvent> m = mapper_.Translate(e)) Dispatch(*m);
    }
    return true;
  }

  void Dispatch(const MappedEvent& m) {
    using K = MappedEvent::Kind;
    renderer_->WakePictures();
    const bool pointer = m.kind == K::PointerMove || m.kind == K::PointerPress || m.kind == K::PointerRelease;
    if (pointer) overlays_.pointer = m.kind == K::PointerRelease && m.touch ? kNoPointer : m.position;
    if (m.kind == K::ToggleFullscreen) {
      window_->ToggleFullscreen();
      return;
    }
    if (m.kind == K::Escape) {
      Escape();
      return;
    }
    if (overlays_.link.visible() && !overlays_.quit.visible()) {
      if (m.kind == K::PointerPress) {
        switch (overlays_.link.ClickAt(m.position, drawableW_, drawableH_)) {
          case LinkDialog::Choice::Select: SelectLink(); break;
          case LinkDialog::Choice::Copy: CopyLink(); break;
          case LinkDialog::Choice::Close: overlays_.link.Hide(); break;
          case LinkDialog::Choice::None: break;
        }
      }
      if (m.kind == K::Copy) CopyLink();
      if (m.kind == K::PointerRelease) FeedEngine(engine_.input(), m);
      return;
    }
    if (overlays_.quit.visible()) {
      if (m.kind == K::PointerPress) {
        const QuitConfirm::Choice c = overlays_.quit.ClickAt(m.position, drawableW_, drawableH_);
        if (c == QuitConfirm::Choice::Stay) overlays_.quit.Hide();
        else if (c == QuitConfirm::Choice::Leave) engine_.RequestQuit();
      }
      if (m.kind == K::PointerRelease) FeedEngine(engine_.input(), m);  // a held item is let go
      return;
    }
    if (overlays_.ad.visible()) {
      if (m.kind == K::PointerPress && overlays_.ad.HitsClose(m.position, drawableW_, drawableH_))
        (void)engine_.ads().rewardedVideo().Close();
      if (m.kind == K::PointerRelease) FeedEngine(engine_.input(), m);
      return;
    }
    FeedEngine(engine_.input(), m);
  }

  // Escape (or a phone's back key): close what is on top, else the scene's own answer (the
  // pause dialog), else ask before leaving.
  void Escape() {
    if (overlays_.quit.visible()) {
      overlays_.quit.Hide();
      return;
    }
    if (overlays_.ad.visible()) {
      (void)engine_.ads().rewardedVideo().Close();
      return;
    }
    if (overlays_.link.visible()) {
      overlays_.link.Hide();
      return;
    }
    if (!AnswerEscape(engine_, renderer_->frame())) overlays_.quit.Show();
  }

  // The link is selected as a whole; on X11 that is also the primary selection (middle-click paste).
  void SelectLink() {
    overlays_.link.Select();
#if SDL_VERSION_ATLEAST(2, 26, 0)
    (void)SDL_SetPrimarySelectionText(overlays_.link.link().c_str());
#endif
  }

  void CopyLink() {
    // The link is selected even if the clipboard refuses it; the copied mark waits for SDL's 0,
    // which means success.
    overlays_.link.Select();
    if (SDL_SetClipboardText(overlays_.link.link().c_str()) == 0) overlays_.link.MarkCopied();
    else engine_.Log(std::string("window: cannot copy the link: ") + SDL_GetError());
  }

  rt::Engine& engine_;
  const WindowOptions& options_;
  std::unique_ptr<GlWindow> window_;
  std::unique_ptr<FrameRenderer> renderer_;
  InputMapper mapper_;
  Overlays overlays_;
  WindowStats stats_;
  DisplayPace pace_;
  FrameBudget budget_;
  FramePacer pacerInterval_;
  uint32_t askedKey_ = 0;
  bool screenKept_ = false;  // the window still shows the last frame presented
  int drawableW_ = 1, drawableH_ = 1;
  int frames_ = 0;
  bool textInput_ = false;
};

}  // namespace

// The state lives in a local object, so each call starts with fresh counters and overlays.
std::optional<int> RunWindow(rt::Engine& engine, const WindowOptions& options) {
  WindowRun run(engine, options);
  return run.Run();
}

}  // namespace quorbit::desktop
