// The window's intake of the simulation's messages, in this process's
// window against a stand-in simulation thread: a texture that did not build
// is said and the run goes on; a simulation that ends without saying it
// quits ends the run with its error; one that quits ends it well.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/app/window_app.h"

namespace hv::shell {
namespace {

using namespace std::chrono_literals;

// An editor that is never shown and keeps what it was told.
class QuietEditor final : public EditorLink {
 public:
  explicit QuietEditor(std::vector<std::string>& problems) : problems_(problems) {}
  void toggle_play() override {}
  bool editing() const override { return false; }
  bool scene_view() const override { return true; }
  bool splitter_active() const override { return false; }
  bool holds_escape() const override { return false; }
  bool reduced_motion() const override { return false; }
  bool seam_pills() const override { return true; }
  void set_gizmo_mode(uint8_t) override {}
  void frame_services(const EditorFrame&) override {}
  void draw(const EditorFrame&) override {}
  void run_actions() override {}
  std::optional<ui::Rect> world_area() const override { return std::nullopt; }
  bool press_world(const SeenFrame&, float, float, bool) override { return false; }
  void answer_request(engine::AppRequest request) override { std::move(request.request).reply_error("quiet"); }
  void report_problem(const std::string& text) override { problems_.push_back(text); }
  void before_leaving() override {}

 private:
  std::vector<std::string>& problems_;
};

struct StandInSimulation {
  std::shared_ptr<Channel<engine::AppMessage>> to_sim = std::make_shared<Channel<engine::AppMessage>>();
  std::shared_ptr<Channel<engine::SimMessage>> from_sim = std::make_shared<Channel<engine::SimMessage>>();
  std::shared_ptr<engine::FrameMailbox> mailbox = std::make_shared<engine::FrameMailbox>();
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> stop{false};
  std::thread thread;

  // Publishes a frame every 10 ms and a broken texture after the fifth;
  // when told to stop, says it quits when `quits`, then ends.
  void start(bool quits) {
    thread = std::thread([this, quits] {
      for (uint64_t tick = 1; !stop; ++tick) {
        std::unique_ptr<engine::RenderFrame> frame = mailbox->take();
        frame->tick = tick;
        mailbox->publish(std::move(frame));
        if (tick == 5) from_sim->send(engine::sim::TextureUpload{7, fail("textures/rock.png: 0 x 0 pixels")});
        std::this_thread::sleep_for(10ms);
      }
      if (quits) from_sim->send(engine::sim::Quit{});
      finished->store(true);
    });
  }
  ~StandInSimulation() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

class AppIntake : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Status loop = open_event_loop(); !loop) {
      if (std::getenv("CI")) FAIL() << loop.error().message;
      GTEST_SKIP() << "no display: " << loop.error().message;
    }
  }

  // Runs the window until the stand-in has been told to stop and the window ends.
  std::expected<void, render::AppError> run(StandInSimulation& sim) {
    AppStart start;
    start.window.title = "intake";
    start.window.width = 320;
    start.window.height = 200;
    start.window.splash = false;
    start.to_sim = sim.to_sim;
    start.from_sim = sim.from_sim;
    start.mailbox = sim.mailbox;
    start.sim_finished = sim.finished;
    start.editor = [this](const EditorLinkStart&) { return std::make_unique<QuietEditor>(problems_); };
    start.after_pass = [&] {
      ++passes_;
      // Some frames after the broken texture the simulation ends.
      if (!problems_.empty() && ++after_problem_ > 10) sim.stop = true;
      return passes_ < 5000;
    };
    return run_app(std::move(start));
  }

  std::vector<std::string> problems_;
  int passes_ = 0, after_problem_ = 0;
};

TEST_F(AppIntake, ABrokenTextureIsSaidAndTheRunGoesOnUntilTheGameQuits) {
  StandInSimulation sim;
  sim.start(true);
  ::testing::internal::CaptureStderr();
  std::expected<void, render::AppError> ran = run(sim);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ran) << render::app_error_text(ran.error());
  ASSERT_EQ(problems_.size(), 1u);
  EXPECT_EQ(problems_[0], "Texture 7 not loaded: textures/rock.png: 0 x 0 pixels");
  EXPECT_NE(err.find("Texture 7 not loaded: textures/rock.png: 0 x 0 pixels\n"), std::string::npos) << err;
  EXPECT_GT(after_problem_, 10) << "frames went on after it";
}

TEST_F(AppIntake, ASimulationThatEndsWithoutQuittingEndsTheRun) {
  StandInSimulation sim;
  sim.start(false);
  ::testing::internal::CaptureStderr();
  std::expected<void, render::AppError> ran = run(sim);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(ran);
  EXPECT_EQ(render::app_error_text(ran.error()), kSimulationStopped);
  EXPECT_NE(err.find("Halvern Engine: the simulation thread stopped; the game panicked (see the message above)\n"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace hv::shell
