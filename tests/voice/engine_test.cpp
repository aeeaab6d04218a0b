/*
 * Tests speech synthesis with a generated pack whose echo model returns its own inputs, so the
 * ids, style row and speed that reached the model can be read back from the samples. A Fixture
 * writes the pack, load() opens an engine on it, speak() gives the samples and read_echo() takes
 * them apart for comparison with stock(). Tests that damage the pack change its files before the
 * step that reads them. The last test covers finding the onnxruntime library.
 */
#include "voice/engine.h"

#include "support/temp_dir.h"
#include "support/voice_pack.h"
#include "voice/pack.h"
#include "voice/runtime.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using voice::engine::Engine;

namespace {

// A test pack under an application data folder, and an engine loaded from it.
struct Fixture {
    // The order of these members matters: data is built from dir, and pack from data.
    TempDir dir;
    fs::path data = dir.path() / "data";
    fs::path pack = voice::pack::folder(data);
    Fixture() { make_voice_pack(pack); }
    Engine load() {
        auto e = Engine::load(data);
        if (!e.ok())
            ADD_FAILURE() << e.error();
        return std::move(e).value();
    }
};

// The value tells where it came from: voice 5, row 508, column 0 is 5508, and voice 1, row 1,
// column 2 is 1001.002. A wrong voice, row or column therefore shows up in the comparison.
float stock(int voice, std::size_t row, std::size_t col) {
    return static_cast<float>(1000 * voice + static_cast<double>(row) + static_cast<double>(col) / 1000);
}

// What the echo model gives back: the ids as floats, the style row, the speed and a tone.
struct Echo {
    std::vector<float> ids;
    std::vector<float> style;
    float speed = 0;
    std::size_t tone = 0;
};
// The caller gives the number of ids, pads included, and out must hold at least ids + 257 values.
// For 3 ids at speed 1.0 there are 3 + 256 + 1 + 3600 = 3860 values, which leaves a tone of 3600.
Echo read_echo(const std::vector<float>& out, std::size_t ids) {
    Echo e;
    e.ids.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(ids));
    e.style.assign(out.begin() + static_cast<std::ptrdiff_t>(ids), out.begin() + static_cast<std::ptrdiff_t>(ids + 256));
    e.speed = out[ids + 256];
    e.tone = out.size() - ids - 257;
    return e;
}

} // namespace

// The style row is picked by the number of ids before padding: one phoneme uses row 1, although
// the model is given three ids.
TEST(VoiceEngine, OneIdIsPaddedAndUsesStyleRowOne) {
    Fixture f;
    Engine engine = f.load();
    auto out = engine.speak("a", "af_heart", 1.0f); // "ə"
    ASSERT_TRUE(out.ok()) << out.error();
    const Echo e = read_echo(out.value(), 3);
    EXPECT_EQ(e.ids, (std::vector<float>{0, 83, 0}));
    for (std::size_t c = 0; c < 256; ++c)
        ASSERT_EQ(e.style[c], stock(1, 1, c)) << c;
    EXPECT_EQ(e.speed, 1.0f);
    EXPECT_EQ(e.tone, 3u * 1200u);
}

TEST(VoiceEngine, SixHundredIdsAreCutTo508AndUseTheLastRow) {
    Fixture f;
    Engine engine = f.load();
    std::string text;
    // 120 words of five phonemes give 600 ids even before spaces are counted. The cut to 508
    // leaves room for the two pads, hence 510 ids, while the style row stays 508.
    for (int i = 0; i < 120; ++i)
        text += "hello ";
    auto out = engine.speak(text, "am_michael", 1.0f);
    ASSERT_TRUE(out.ok()) << out.error();
    const Echo e = read_echo(out.value(), 510);
    EXPECT_EQ(e.ids.front(), 0.0f);
    EXPECT_EQ(e.ids.back(), 0.0f);
    EXPECT_EQ(e.style.front(), stock(5, 508, 0));
    EXPECT_EQ(e.tone, 510u * 1200u);
}

TEST(VoiceEngine, SpeedIsScaledForWemiAndClamped) {
    struct Case { const char* voice; float asked; float used; };
    // Scaling comes before clamping to 0.6 to 1.6: for wemi 1.55 × 1.05 = 1.6275 becomes 1.6, and
    // 0.5 × 1.05 = 0.525 becomes 0.6. Other voices are clamped without scaling.
    const Case cases[] = {
        {"wemi", 1.0f, 1.0f * 1.05f}, {"wemi", 1.55f, 1.6f}, {"wemi", 0.5f, 0.6f}, {"af_heart", 2.0f, 1.6f},
        {"af_heart", 0.1f, 0.6f}, {"bm_george", 1.2f, 1.2f},
    };
    Fixture f;
    Engine engine = f.load();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.voice) + " at " + std::to_string(c.asked));
        auto out = engine.speak("a", c.voice, c.asked);
        ASSERT_TRUE(out.ok()) << out.error();
        const Echo e = read_echo(out.value(), 3);
        EXPECT_EQ(e.speed, c.used);
    }
}

TEST(VoiceEngine, WemiBlendsThreeVoices) {
    Fixture f;
    Engine engine = f.load();
    auto out = engine.speak("a", "wemi", 1.0f); // British "ɐ"
    ASSERT_TRUE(out.ok()) << out.error();
    const Echo e = read_echo(out.value(), 3);
    EXPECT_EQ(e.ids, (std::vector<float>{0, 70, 0}));
    for (std::size_t c = 0; c < 256; c += 51) {
        // The comparison is exact, so the order of these float additions matters. Column 0 gives
        // 1350.45 + 600.3 + 250.25 = 2201.
        float want = 0;
        want += 0.45f * stock(3, 1, c);
        want += 0.30f * stock(2, 1, c);
        want += 0.25f * stock(1, 1, c);
        EXPECT_EQ(e.style[c], want) << c;
    }
}

TEST(VoiceEngine, VoiceFilesAreReadByWholeValues) {
    struct Case { std::size_t bytes; bool ok; };
    // A voice needs 510 rows of 256 four-byte values, 522240 bytes. One byte less loses a whole
    // value and is refused; two bytes more do not make another value and are ignored.
    for (const Case c : {Case{522239, false}, Case{522242, true}, Case{0, false}}) {
        SCOPED_TRACE(c.bytes);
        Fixture f;
        const fs::path file = f.pack / "voices/bm_george.bin";
        fs::resize_file(file, c.bytes);
        Engine engine = f.load();
        auto out = engine.speak("a", "bm_george", 1.0f);
        if (c.ok)
            EXPECT_TRUE(out.ok()) << out.error();
        else
            EXPECT_EQ(out.error(), "The voice file is damaged.");
    }
}

TEST(VoiceEngine, AMissingVoiceFailsWemiAndCachesNothing) {
    Fixture f;
    fs::remove(f.pack / "voices/bf_emma.bin");
    Engine engine = f.load();
    // Asking for wemi twice shows that the failed blend was not kept as if it were complete.
    for (const char* voice : {"wemi", "wemi", "bf_emma"}) {
        auto out = engine.speak("a", voice, 1.0f);
        ASSERT_FALSE(out.ok());
        EXPECT_TRUE(out.error().starts_with("Couldn't read the voice (")) << out.error();
    }
    EXPECT_TRUE(engine.speak("a", "af_heart", 1.0f).ok());
}

TEST(VoiceEngine, TextWithoutPhonemesGivesNoSamplesAndReadsNoVoice) {
    Fixture f;
    // With the voice files gone, success shows that speak() returns before opening one when there
    // is nothing to say.
    fs::remove_all(f.pack / "voices");
    Engine engine = f.load();
    auto out = engine.speak("😀 🎉", "af_heart", 1.0f);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_TRUE(out.value().empty());
}

TEST(VoiceEngine, LoadAndDictionaryErrors) {
    Fixture f;
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before load() reads it.
        std::ofstream(f.pack / "model.onnx", std::ios::binary) << "not a model";
        auto e = Engine::load(f.data);
        ASSERT_FALSE(e.ok());
        EXPECT_TRUE(e.error().starts_with("Wemi's voice could not load (")) << e.error();
    }
    Fixture g;
    fs::remove(g.pack / "gb_silver.json");
    // Loading succeeds without the British dictionary, because it is read when a British voice
    // first speaks. American speech is unaffected.
    Engine engine = g.load();
    auto out = engine.speak("a", "wemi", 1.0f);
    ASSERT_FALSE(out.ok());
    EXPECT_TRUE(out.error().starts_with("Couldn't read Wemi's dictionary (")) << out.error();
    EXPECT_TRUE(engine.speak("a", "af_heart", 1.0f).ok()); // the engine stays usable
}

TEST(VoiceEngine, SamplesBecomeLittleEndianBytes) {
    EXPECT_EQ(voice::engine::to_bytes({}), util::Bytes{});
    // Lowest byte first: 1.0f is 0x3f800000 and -2.0f is 0xc0000000.
    EXPECT_EQ(voice::engine::to_bytes({1.0f, -2.0f}),
              (util::Bytes{0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0}));
    const int n = voice::engine::thread_count();
    EXPECT_GE(n, 2);
    EXPECT_LE(n, 8);
}

TEST(VoiceRuntime, TheFirstPlaceHoldingTheRuntimeIsOpened) {
    TempDir dir;
    const std::string missing = (dir.path() / "lib" / voice::runtime::k_library).string();
    const std::string not_a_library = dir.write("text/libonnxruntime.so.1", "not a library").string();
    const std::vector<std::string> places = voice::runtime::places();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places.back(), voice::runtime::k_library);
    const std::string beside = places.front(); // lib/ beside this suite, as beside the program

    struct Case {
        const char* name;
        std::vector<std::string> places;
        std::string error; // empty: opens
    };
    // Places are tried in order, and an unusable one does not end the search. libm does load, so
    // its case shows that the library's contents are checked too, not just that it opens.
    const Case cases[] = {
        {"nowhere", {missing}, "not found beside the program or on this system"},
        {"not a library", {missing, not_a_library}, not_a_library},
        {"another library", {"libm.so.6"}, "libm.so.6 is not onnxruntime"},
        {"past the missing ones", {missing, not_a_library, beside}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto api = voice::runtime::open(c.places);
        if (c.error.empty()) {
            ASSERT_TRUE(api.ok()) << api.error();
            EXPECT_EQ(api.value(), voice::runtime::api().value());
            continue;
        }
        ASSERT_FALSE(api.ok());
        EXPECT_TRUE(api.error().starts_with("its runtime libonnxruntime.so.1 is missing or unusable: ")) << api.error();
        EXPECT_NE(api.error().find(c.error), std::string::npos) << api.error();
    }
}
