// The PulseAudio microphone against the private daemon of tests/support/pulse-run: its default
// source is the null sink's monitor, so what paplay plays there is what the microphone hears.
#include "speech/pulse.h"

#include "support/temp_dir.h"
#include "speech/spoken.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <signal.h>

namespace {

util::Result<util::ProcessResult> run(std::vector<std::string> argv) {
    util::ProcessSpec spec;
    spec.argv = std::move(argv);
    spec.env = {"PATH=/usr/bin:/bin", std::string("PULSE_SERVER=") + std::getenv("PULSE_SERVER"),
                std::string("PULSE_SINK=") + std::getenv("PULSE_SINK")};
    spec.deadline = std::chrono::seconds(60);
    return util::run_process(spec);
}

// The private daemon of this test: the process started with that daemon's own configuration file,
// which lies beside its socket.
pid_t daemon_pid() {
    std::string socket = std::getenv("PULSE_SERVER");
    socket = socket.substr(socket.find(':') + 1);
    const std::string config = (std::filesystem::path(socket).parent_path() / "default.pa").string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find(config) != std::string::npos && cmdline.rfind("pulseaudio", 0) == 0)
            return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

} // namespace

TEST(PulseSource, BuffersCarryWhatIsPlayedAndADeadServerStopsIt) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr);
    TempDir tmp;
    auto fixture = spoken_fixture(tmp.path(), 44100);
    ASSERT_TRUE(fixture.ok()) << fixture.error();

    auto source = speech::pulse::make_source();
    auto rate = source->open();
    ASSERT_TRUE(rate.ok()) << rate.error();
    EXPECT_EQ(*rate, 44100); // the null sink's rate

    struct Heard {
        std::mutex mutex;
        std::size_t buffers = 0;
        std::size_t loud = 0; // buffers with sound in them
        bool all_1024 = true;
    } heard;
    ASSERT_TRUE(source->start([&](const speech::Samples& s) {
        float peak = 0;
        for (std::size_t i = 0; i < s.frames; ++i)
            peak = std::max(peak, std::fabs(s.data[i * s.stride]));
        std::lock_guard lock(heard.mutex);
        ++heard.buffers;
        heard.loud += peak > 0.05f;
        heard.all_1024 = heard.all_1024 && s.frames == 1024 && s.rate == 44100;
    }).ok());
    EXPECT_TRUE(source->is_running());

    auto played = run({"paplay", fixture->string()});
    ASSERT_TRUE(played.ok()) << played.error();
    ASSERT_TRUE(played->succeeded()) << played->err;
    {
        std::lock_guard lock(heard.mutex);
        // The fixture is 21.4 s: about 920 buffers, a third or so of them speech.
        EXPECT_GT(heard.buffers, 800u);
        EXPECT_GT(heard.loud, 100u);
        EXPECT_TRUE(heard.all_1024);
    }

    // The daemon goes away: capture stops of itself.
    const auto daemon = daemon_pid();
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(::kill(daemon, SIGKILL), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (source->is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(source->is_running());
    source->stop();
}
