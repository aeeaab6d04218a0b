// tests/support/pulse-run: a tone played into the private daemon's null sink comes back in the
// recording, the daemon leaves nothing behind, and suites declared AUDIO run under one.
#include "support/temp_dir.h"
#include "util/process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int k_rate = 44100;
constexpr double k_tone_hz = 440.0;

void put16(std::string& out, std::uint16_t v) {
    out.append({char(v & 0xff), char(v >> 8)});
}
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

// One second of a sine tone as a 16-bit mono WAV file.
std::string tone_wav() {
    std::string pcm;
    for (int i = 0; i < k_rate; ++i)
        put16(pcm, std::uint16_t(std::int16_t(12000 * std::sin(2 * M_PI * k_tone_hz * i / k_rate))));
    std::string wav = "RIFF";
    put32(wav, std::uint32_t(36 + pcm.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 1);
    put32(wav, k_rate);
    put32(wav, k_rate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, std::uint32_t(pcm.size()));
    return wav + pcm;
}

// The samples of a 16-bit mono WAV file's data chunk.
std::vector<std::int16_t> samples_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            // A recorder stopped early may leave the size unset; the file's end bounds it.
            const std::size_t n = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
            out.resize(n);
            std::memcpy(out.data(), bytes.data() + at + 8, n * 2);
            return out;
        }
        at += 8 + size;
    }
    return out;
}

} // namespace

TEST(PulseRun, APlayedToneIsRecordedFromTheNullSink) {
    TempDir dir;
    const auto tone = dir.write("tone.wav", tone_wav());
    const auto recording = dir.path() / "recording.wav";
    const auto scratch = dir.path() / "tmp";
    std::filesystem::create_directories(scratch);

    util::ProcessSpec spec;
    spec.argv = {"bash",       TUVORA_SOURCE_DIR "/tests/support/pulse-run",
                 "--record",   recording.string(),
                 "--",         "paplay",
                 tone.string()};
    spec.env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TMPDIR=" + scratch.string()};
    spec.deadline = std::chrono::seconds(60);
    auto run = util::run_process(spec);
    ASSERT_TRUE(run.ok()) << run.error();
    ASSERT_TRUE(run->succeeded()) << run->err;

    const auto samples = samples_of(recording);
    ASSERT_FALSE(samples.empty());
    // The loud stretch of the recording, and the tone's pitch from its zero crossings there.
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > 3000) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_LT(first, last) << "the recording is silent";
    const double seconds = double(last - first) / k_rate;
    EXPECT_GT(seconds, 0.8) << "most of the one-second tone is there";
    std::size_t crossings = 0;
    for (std::size_t i = first + 1; i <= last; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    EXPECT_NEAR(crossings / 2.0 / seconds, k_tone_hz, 10.0);

    // The daemon's folder went with it.
    EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

TEST(PulseRun, AnAudioSuiteTalksToThePrivateDaemon) {
    const char* server = std::getenv("PULSE_SERVER");
    ASSERT_NE(server, nullptr) << "tuvora_add_test(... AUDIO) runs the suite under tests/support/pulse-run";
    util::ProcessSpec spec;
    spec.argv = {"pactl", "info"};
    spec.env = {"PATH=/usr/bin:/bin", std::string("PULSE_SERVER=") + server, "LC_ALL=C"};
    auto info = util::run_process(spec);
    ASSERT_TRUE(info.ok()) << info.error();
    ASSERT_TRUE(info->succeeded()) << info->err;
    EXPECT_NE(info->out.find("Default Sink: tuvora_null\n"), std::string::npos) << info->out;
}
