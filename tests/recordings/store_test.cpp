/*
 * Checks how recordings are named, listed, fetched, deleted, swept and compressed, partly by
 * direct calls and partly through the command table. Most tests lay out a folder by hand, with
 * meta.json and chunk files under the recording's id, and then ask the store what it sees. The
 * functions ending in _in take the folder that holds the recordings, while the commands look in
 * "recordings" under app_data. Live ids are marked by name alone, without a folder, so a mark
 * outlasts a test's temporary folder and has to be cleared by the test that set it.
 */
#include "recordings.h"
#include "recordings/decode.h"
#include "support/temp_dir.h"
#include "support/test_app.h"
#include "support/wav.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* k_id = "rec-20250312-091500";

// A real, tiny AAC chunk file: what the lists point at.
std::string some_m4a() {
    // Encoded on the first call and shared after that, since the tests need the same bytes and not
    // a fresh encoding. 1600 samples at 16000 Hz make a tenth of a second.
    static const std::string bytes = [] {
        auto wav = Wav().data(pcm16(tone(1600, 16000))).bytes();
        auto m4a = recordings::encode_wav_as_m4a(cmd::Bytes(wav.begin(), wav.end()));
        return std::string(m4a->begin(), m4a->end());
    }();
    return bytes;
}

// Builds the text of a meta.json without looking at the disk, so a test can list files that are
// missing or badly named. Chunks are laid end to end at 100 ms each: three files start at 0, 100
// and 200.
std::string meta_text(const std::vector<std::string>& files, std::string id = k_id) {
    recordings::Meta m{std::move(id), 1741771500000, {}};
    std::uint64_t at = 0;
    for (const auto& f : files) {
        m.chunks.push_back({f, at, 100});
        at += 100;
    }
    return recordings::to_json(m).dump();
}

// Keeps the order of the list, so comparing the result also checks the order of the chunks.
std::vector<std::string> files_of(const recordings::Meta& m) {
    std::vector<std::string> out;
    for (const auto& c : m.chunks)
        out.push_back(c.file);
    return out;
}

} // namespace

TEST(RecordingStore, IdentifiersHaveOneExactShape) {
    struct Case {
        const char* id;
        bool valid;
    };
    // The shape is "rec-", eight digits, a hyphen and six digits, in lower case. Only the shape
    // counts, not the calendar: 99999999-999999 passes. The id doubles as a folder name, so a
    // value with path parts has to fail.
    const Case cases[] = {
        {"rec-20250312-091500", true},  {"rec-99999999-999999", true},  {"rec-2025031-091500", false},
        {"rec-20250312-0915000", false}, {"Rec-20250312-091500", false}, {"rec-20250312_091500", false},
        {"rec-2025031a-091500", false},  {"rec-20250312-09150x", false}, {"", false},
        {"rec-2025", false},             {"../20250312-091500", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(recordings::valid_id(c.id), c.valid);
    }
}

TEST(RecordingStore, MetaIsWrittenCompactAndReadStrictly) {
    const recordings::Meta meta{k_id, 1741731300000, {{"chunk-000.m4a", 0, 300000}}};
    // The comparison is on exact text, so it fixes the key order and the absence of spaces as well
    // as the values.
    EXPECT_EQ(recordings::to_json(meta).dump(),
              R"({"id":"rec-20250312-091500","startedAt":1741731300000,"chunks":[{"file":"chunk-000.m4a","startMs":0,"durationMs":300000}]})");
    struct Case {
        const char* name;
        const char* text;
        bool readable;
    };
    // Unknown keys are let through at both levels, but a known key that is missing, repeated or of
    // the wrong type refuses the whole text. The id "a" is readable, so parse_meta does not apply
    // the shape rule of valid_id.
    const Case cases[] = {
        {"keys in any order, unknown keys ignored",
         R"({"chunks":[{"durationMs":5,"x":1,"startMs":0,"file":"chunk-000.m4a"}],"startedAt":0,"id":"a","extra":[]})", true},
        {"empty chunk list", R"({"id":"a","startedAt":0,"chunks":[]})", true},
        {"missing startedAt", R"({"id":"a","chunks":[]})", false},
        {"missing chunk key", R"({"id":"a","startedAt":0,"chunks":[{"file":"chunk-000.m4a","startMs":0}]})", false},
        {"negative number", R"({"id":"a","startedAt":-1,"chunks":[]})", false},
        {"fraction", R"({"id":"a","startedAt":1.5,"chunks":[]})", false},
        {"number as text", R"({"id":"a","startedAt":"1","chunks":[]})", false},
        {"id not text", R"({"id":1,"startedAt":0,"chunks":[]})", false},
        {"a known key twice", R"({"id":"a","id":"b","startedAt":0,"chunks":[]})", false},
        {"not an object", R"([])", false},
        {"not JSON", "{", false},
        {"not UTF-8", "{\"id\":\"\xff\",\"startedAt\":0,\"chunks\":[]}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordings::parse_meta(c.text).has_value(), c.readable);
    }
}

TEST(RecordingStore, ListingKeepsOnlyChunksWhoseFilesCount) {
    struct Case {
        const char* name;
        std::vector<std::string> listed;   // in meta.json
        std::vector<std::string> on_disk;  // files made
        std::vector<std::string> expected; // listed back
    };
    // chunk-01.m4a and chunk-000.wav exist on disk and are still dropped, so the name alone rules
    // them out. chunk-1234.m4a stays, so three digits are the least and not the limit. The listing
    // follows meta.json and does not sort: 002 comes back before 001.
    const Case cases[] = {
        {"every listed file present", {"chunk-000.m4a", "chunk-001.m4a"}, {"chunk-000.m4a", "chunk-001.m4a"},
         {"chunk-000.m4a", "chunk-001.m4a"}},
        {"names that do not count",
         {"chunk-01.m4a", "chunk-000.wav", "../x.m4a", "chunk-0/0.m4a", "chunk-1234.m4a"},
         {"chunk-01.m4a", "chunk-000.wav", "chunk-1234.m4a"},
         {"chunk-1234.m4a"}},
        {"a missing file is dropped, order kept", {"chunk-002.m4a", "chunk-000.m4a", "chunk-001.m4a"},
         {"chunk-001.m4a", "chunk-002.m4a"}, {"chunk-002.m4a", "chunk-001.m4a"}},
        {"no chunks", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path folder = tmp.path() / k_id;
        for (const auto& f : c.on_disk)
            tmp.write(fs::path(k_id) / f, "x");
        // The id written here differs from the folder's on purpose, so the check below can tell
        // which of the two was used.
        tmp.write(fs::path(k_id) / "meta.json", meta_text(c.listed, "rec-00000000-000000"));
        auto list = recordings::listing_in(tmp.path(), k_id);
        ASSERT_TRUE(list.ok());
        EXPECT_EQ(list->meta.id, k_id); // the folder's name wins over the file's id
        EXPECT_EQ(files_of(list->meta), c.expected);
        EXPECT_FALSE(list->live);
    }
}

TEST(RecordingStore, MissingOrDamagedRecordingsListEmpty) {
    TempDir tmp;
    cmd::Table t;
    recordings::register_commands(t);
    TestApp app;
    // The commands add "recordings" to this path themselves, which is why the files below are
    // written one level down.
    app.p.app_data = tmp.path();
    auto r = call(t, app, "recording_chunks", {{"id", k_id}});
    ASSERT_TRUE(r.ok()) << r.error();
    // A well-formed id with no recording behind it is a success with an empty list and a start of
    // 0, not an error. A malformed id, at the end of this test, is an error.
    EXPECT_EQ(r.json().dump(), R"({"id":"rec-20250312-091500","startedAt":0,"chunks":[],"live":false})");
    EXPECT_FALSE(fs::exists(tmp.path() / "recordings")); // readers never make the root

    // Chunk files without meta.json, or with a damaged one, list nothing.
    tmp.write(fs::path("recordings") / k_id / "chunk-000.m4a", "x");
    EXPECT_EQ(call(t, app, "recording_chunks", {{"id", k_id}}).json()["chunks"].size(), 0u);
    // JSON cut off in the middle, as an interrupted write could leave it.
    tmp.write(fs::path("recordings") / k_id / "meta.json", "{\"id\":");
    EXPECT_EQ(call(t, app, "recording_chunks", {{"id", k_id}}).json()["chunks"].size(), 0u);
    EXPECT_EQ(call(t, app, "recording_chunks", {{"id", "rec-1"}}).error(), "bad_id");
}

TEST(RecordingStore, FetchingAChunkAnswersItsBytesOrWhyNot) {
    TempDir tmp;
    const fs::path root = tmp.path() / "recordings";
    // Real audio rather than filler, because the fetched bytes are decoded further down.
    const std::string audio = some_m4a();
    tmp.write(fs::path("recordings") / k_id / "chunk-000.m4a", audio);
    tmp.write(fs::path("recordings") / k_id / "chunk-001.m4a", audio);
    tmp.write(fs::path("recordings") / k_id / "elsewhere.m4a", audio);
    tmp.write(fs::path("recordings") / k_id / "meta.json",
              meta_text({"chunk-000.m4a", "chunk-001.m4a", "chunk-002.m4a"}));
    // A listed chunk replaced by a link is listed, but never read through the link.
    fs::remove(root / k_id / "chunk-001.m4a");
    // The target is a readable sound in the same folder, so a refusal can only come from the link
    // itself and not from what it points at.
    fs::create_symlink(root / k_id / "elsewhere.m4a", root / k_id / "chunk-001.m4a");
    fs::create_directory(root / k_id / "chunk-002.m4a"); // a folder is not a chunk either

    auto list = recordings::listing_in(root, k_id);
    ASSERT_TRUE(list.ok());
    // meta.json names three chunks but two are listed. The commands' index cases below count on
    // this shorter list.
    EXPECT_EQ(files_of(list->meta), (std::vector<std::string>{"chunk-000.m4a", "chunk-001.m4a"}));

    cmd::Table t;
    recordings::register_commands(t);
    TestApp app;
    app.p.app_data = tmp.path();
    auto first = call(t, app, "recording_chunk", {{"id", k_id}, {"index", 0u}});
    ASSERT_TRUE(first.ok()) << first.error();
    // std::get throws if the reply holds something other than raw bytes, so a JSON answer fails
    // the test here.
    const auto& bytes = std::get<cmd::Bytes>(first.outcome->value());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), audio);
    EXPECT_TRUE(decode_m4a(bytes).ok);

    struct Case {
        const char* name;
        cmd::Json args;
        const char* error;
    };
    // With two chunks listed, index 2 is the first one past the end, although meta.json has a
    // third entry. The bad id comes with an index that is out of range too, which shows that the
    // id's error wins.
    const Case cases[] = {
        {"a symbolic link", {{"id", k_id}, {"index", 1u}}, "no_such_chunk"},
        {"index equal to the count", {{"id", k_id}, {"index", 2u}}, "no_such_chunk"},
        {"bad id whatever the index", {{"id", "rec-x"}, {"index", 99u}}, "bad_id"},
        {"a recording that does not exist", {{"id", "rec-20250312-091501"}, {"index", 0u}}, "no_such_chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(t, app, "recording_chunk", c.args).error(), c.error);
    }
    // Only the presence of an error is checked; its wording is left open for a negative index.
    EXPECT_NE(call(t, app, "recording_chunk", {{"id", k_id}, {"index", -1}}).error(), "");
}

TEST(RecordingStore, DeletingSparesLiveRecordings) {
    TempDir tmp;
    const fs::path root = tmp.path();
    tmp.write(fs::path(k_id) / "meta.json", meta_text({}));
    const std::string live = "rec-20250312-091501";
    recordings::mark_active(live);
    recordings::mark_active(live); // held once
    EXPECT_EQ(recordings::delete_in(root, live).error(), "recording_in_progress"); // even with no folder
    // The listing answers for a live id even though no folder exists for it yet.
    EXPECT_TRUE(recordings::listing_in(root, live)->live);
    // One release is enough after two marks, because marking an id again does not count up.
    recordings::mark_inactive(live);
    EXPECT_FALSE(recordings::is_active(live));

    EXPECT_TRUE(recordings::delete_in(root, k_id).ok());
    EXPECT_FALSE(fs::exists(root / k_id));
    // Deleting is repeatable: a recording that is already gone counts as success.
    EXPECT_TRUE(recordings::delete_in(root, k_id).ok()); // already gone
    EXPECT_EQ(recordings::delete_in(root, "rec-../../etc").error(), "bad_id");
}

TEST(RecordingStore, SweepRemovesFinishedRecordingsOlderThanTheKeptDays) {
    constexpr std::uint64_t day = 86'400'000;
    // A fixed time passed to the sweep, so the ages do not depend on the machine's clock.
    constexpr std::uint64_t now = 1'750'000'000'000;
    struct Folder {
        std::string name;
        std::optional<std::uint64_t> started; // meta.json's startedAt; none: no meta.json
        std::optional<std::uint64_t> mtime;   // the folder's modification time in ms
        bool live = false;
    };
    // The edge is exact to the millisecond: 14 days are 1,209,600,000 ms, so a start of
    // 1,748,790,400,000 is kept and one of 1,748,790,399,999 goes. A start of 0 counts as unknown,
    // so the folder's own time decides.
    const std::vector<Folder> folders = {
        {"rec-20250101-000001", now - 14 * day, {}},          // exactly 14 days: kept
        {"rec-20250101-000002", now - 14 * day - 1, {}},      // 14 days and 1 ms: goes
        {"rec-20250101-000003", now + day, {}},               // in the future: age 0
        {"rec-20250101-000004", 0, now - 20 * day},           // unknown start: aged by the folder
        {"rec-20250101-000005", std::nullopt, now - 20 * day}, // no meta.json: aged by the folder
        {"rec-20250101-000006", std::nullopt, now - day},
        {"rec-20250101-000007", now - 30 * day, {}, true}, // live: never swept
        {"rec-2025", now - 30 * day, {}},                  // not a recording's name
    };
    struct Case {
        const char* name;
        std::optional<std::uint32_t> keep_days;
        std::vector<std::string> gone;
    };
    // An absent keepDays and 0 are opposites: the first removes nothing, the second takes finished
    // recordings of whatever age. That includes the one dated in the future, whose age of 0 is not
    // more than 0 days, so 0 is more than the usual "older than" comparison.
    const Case cases[] = {
        {"no keepDays sweeps nothing", std::nullopt, {}},
        {"14 days", 14, {"rec-20250101-000002", "rec-20250101-000004", "rec-20250101-000005"}},
        {"0 sweeps every finished recording",
         0,
         {"rec-20250101-000001", "rec-20250101-000002", "rec-20250101-000003", "rec-20250101-000004",
          "rec-20250101-000005", "rec-20250101-000006"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        // A loose file, a folder with another name and a link whose name is a valid id. None of
        // them is a recording folder, so the sweep has to pass them by and must not empty the
        // link's target.
        tmp.write("loose.txt", "x");
        fs::create_directories(tmp.path() / "target");
        fs::create_directory_symlink(tmp.path() / "target", tmp.path() / "rec-20250101-000009");
        for (const auto& f : folders) {
            fs::create_directories(tmp.path() / f.name);
            // This asks whether a start was given, not whether it is nonzero: folder 000004 gets a
            // meta.json with startedAt 0, folder 000005 gets none.
            if (f.started)
                tmp.write(fs::path(f.name) / "meta.json", recordings::to_json(recordings::Meta{f.name, *f.started, {}}).dump());
            // The time is set after meta.json is written, because creating a file in a folder
            // updates the folder's modification time and would make it look new.
            if (f.mtime) {
                // utimes takes the access time first and the modification time second, in seconds,
                // so the milliseconds are divided by 1000.
                const timeval tv[2] = {{static_cast<time_t>(*f.mtime / 1000), 0}, {static_cast<time_t>(*f.mtime / 1000), 0}};
                ASSERT_EQ(::utimes((tmp.path() / f.name).c_str(), tv), 0);
            }
            if (f.live)
                recordings::mark_active(f.name);
        }
        // The return value is the number of recordings removed. It would also be too high if the
        // link had been counted.
        EXPECT_EQ(recordings::sweep_in(tmp.path(), c.keep_days, now), c.gone.size());
        for (const auto& f : folders) {
            SCOPED_TRACE(f.name);
            const bool gone = std::find(c.gone.begin(), c.gone.end(), f.name) != c.gone.end();
            EXPECT_EQ(fs::exists(tmp.path() / f.name), !gone);
            // Clears the live mark before the next case, which uses the same names in a new
            // folder. Ids that were not marked pass through here as well.
            recordings::mark_inactive(f.name);
        }
        EXPECT_TRUE(fs::exists(tmp.path() / "loose.txt"));
        EXPECT_TRUE(fs::exists(tmp.path() / "target"));
    }
    // A root that does not exist is nothing to sweep, not a failure.
    EXPECT_EQ(recordings::sweep_in("/nonexistent/recordings", 0, now), 0u);
}

TEST(RecordingStore, WavBodiesAreReadOrRefusedWithTheirSentence) {
    // 800 samples of 16 bits, so the parsed cases expect 1600 bytes.
    const std::string samples = pcm16(tone(800, 16000));
    const char* not_sound = "That is not a sound Tuvora can compress.";
    struct Case {
        const char* name;
        std::string wav;
        const char* error;        // empty: parsed
        std::size_t sample_bytes; // when parsed
    };
    // Sizes are forgiven where formats are not. A declared length of 1 GiB is cut to the 1600
    // bytes present, and 1601 bytes become 1600 so that no half sample remains. RIFF pads odd
    // chunks to an even length, so the LIST chunk of 3 bytes takes 8 + 3 + 1 = 12, and a reader
    // that missed the pad would lose the data chunk behind it.
    const Case cases[] = {
        {"16 kHz mono 16-bit", Wav().data(samples).bytes(), "", samples.size()},
        {"8 kHz and 48 kHz are the bounds", Wav().rate(48000).data(samples).bytes(), "", samples.size()},
        {"an empty data chunk", Wav().bytes(), "There is no sound in that.", 0},
        {"stereo", Wav().channels(2).data(samples).bytes(), not_sound, 0},
        {"8-bit", Wav().bits(8).data(samples).bytes(), not_sound, 0},
        {"24-bit", Wav().bits(24).data(samples).bytes(), not_sound, 0},
        {"float", Wav().tag(3).bits(32).data(samples).bytes(), not_sound, 0},
        {"extensible", Wav().tag(0xfffe).data(samples).bytes(), not_sound, 0},
        {"96 kHz", Wav().rate(96000).data(samples).bytes(), not_sound, 0},
        {"7999 Hz", Wav().rate(7999).data(samples).bytes(), not_sound, 0},
        {"declares more than it holds", Wav().data(samples).declared(1u << 30).bytes(), "", samples.size()},
        {"an odd byte count drops the last byte", Wav().data(samples + "x").bytes(), "", samples.size()},
        {"other chunks before the data, with a pad byte",
         Wav().data(samples).before_data(std::string("LIST\x03\0\0\0abc\0", 12)).bytes(), "", samples.size()},
        {"not RIFF", "RIFX" + Wav().data(samples).bytes().substr(4), not_sound, 0},
        {"too short", "RIFF\0\0\0\0WAV", not_sound, 0},
        {"no data chunk", Wav().data(samples).bytes().substr(0, 36), not_sound, 0},
        {"data before fmt", std::string("RIFF\0\0\0\0WAVEdata\2\0\0\0\1\2", 22), not_sound, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = recordings::parse_wav(reinterpret_cast<const std::uint8_t*>(c.wav.data()), c.wav.size());
        if (*c.error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
        } else {
            ASSERT_TRUE(r.ok()) << r.error();
            // size counts bytes, not samples.
            EXPECT_EQ(r->size, c.sample_bytes);
        }
    }
}

TEST(RecordingStore, WavToM4aCompressesInMemoryWithTheRealEncoder) {
    cmd::Table t;
    recordings::register_commands(t);
    TestApp app;
    TempDir tmp;
    app.p.app_data = tmp.path();
    // Sends a raw byte body, where the call helper sends JSON arguments. The reply callback holds
    // the local result by reference, so the answer has to arrive before this lambda returns.
    auto raw = [&](const std::string& body) {
        CallResult out;
        cmd::Call c;
        c.name = "audio_wav_to_m4a";
        c.payload = cmd::Bytes(body.begin(), body.end());
        c.app = &app;
        cmd::Reply reply([&out](cmd::Outcome o) { out.outcome = std::move(o); });
        out.handled = t.dispatch(std::move(c), reply);
        return out;
    };
    struct Case {
        std::uint32_t rate;
        std::size_t frames;
    };
    // Ordinary lengths of 1.5 s and 1 s, then 1000 samples, which do not fill one AAC frame of
    // 1024, and a single sample at the lowest rate.
    for (const Case c : {Case{16000, 16000 * 3 / 2}, Case{24000, 24000}, Case{44100, 1000}, Case{8000, 1}}) {
        SCOPED_TRACE(c.rate);
        auto r = raw(Wav().rate(c.rate).data(pcm16(tone(c.frames, c.rate))).bytes());
        ASSERT_TRUE(r.ok()) << r.error();
        const auto& m4a = std::get<cmd::Bytes>(r.outcome->value());
        auto d = decode_m4a(m4a);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.codec, "aac");
        EXPECT_EQ(d.rate, static_cast<int>(c.rate));
        EXPECT_EQ(d.channels, 1);
        // The length may be off by up to one AAC frame. For the single sample this allows up to
        // 1025, and ok above already rules out 0.
        EXPECT_NEAR(static_cast<double>(d.frames), static_cast<double>(c.frames), 1024.0);
    }
    // A rate in range that AAC has no form for fails to open rather than being resampled.
    EXPECT_EQ(raw(Wav().rate(10000).data(pcm16(tone(100, 10000))).bytes()).error(),
              "The compressed sound could not be made.");
    EXPECT_EQ(call(t, app, "audio_wav_to_m4a", {{"wav", "x"}}).error(), "Send the sound as raw bytes.");
    // An empty body is still raw bytes, so it gets the parser's sentence and not the one about how
    // to send the sound.
    EXPECT_EQ(raw("").error(), "That is not a sound Tuvora can compress.");
}

TEST(RecordingStore, BodiesUpTo128MiBAreAccepted) {
    // Exactly 128 MiB gets as far as the parser (which refuses it as no WAV); a byte more is too long.
    cmd::Bytes body(recordings::k_max_wav, 0);
    // The two sentences tell which check answered: this one can only come after the length has
    // been accepted.
    EXPECT_EQ(recordings::encode_wav_as_m4a(body).error(), "That is not a sound Tuvora can compress.");
    body.push_back(0);
    EXPECT_EQ(recordings::encode_wav_as_m4a(body).error(), "That sound is too long to compress in one go.");
}
