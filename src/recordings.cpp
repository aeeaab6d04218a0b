/*
 * Keeps finished and running recordings on disk, one folder per id with a meta.json that lists its
 * sound chunks, and answers the commands that list, read, delete and sweep them. A command takes
 * its arguments, finds the root folder and hands the file work to wait_blocking; the functions
 * below take the root as a parameter and check the id before they touch a folder. A shared list of
 * active ids keeps recordings in progress from being deleted or swept. Apart from that, WAV bytes
 * are checked and encoded to M4A in memory, and an exit handshake gives a live recording a few
 * seconds to be filed.
 */
#include "recordings.h"

#include "app.h"
#include "recordings/aac.h"
#include "speech.h"
#include "util/files.h"
#include "util/locked.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace recordings {

namespace {

constexpr const char* k_meta_file = "meta.json";

// True for empty text, so callers settle the length themselves.
bool digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "chunk-" + three or more digits + ".m4a", and nothing else.
bool chunk_file_name(std::string_view name) {
    constexpr std::string_view head = "chunk-", tail = ".m4a";
    // The length test comes first, as the subtraction below would wrap on a shorter name. The
    // least that passes is 13 characters, as in chunk-001.m4a; chunk-01.m4a has 12. With digits
    // alone in the middle, the name cannot hold a path separator.
    if (name.size() < head.size() + 3 + tail.size() || !name.starts_with(head) || !name.ends_with(tail))
        return false;
    return digits(name.substr(head.size(), name.size() - head.size() - tail.size()));
}

std::optional<std::uint64_t> unsigned_field(const cmd::Json& object, const char* key) {
    auto it = object.find(key);
    // Takes whole numbers without a sign: 5 passes, while -5, 5.0 and "5" count as missing.
    if (it == object.end() || !it->is_number_unsigned())
        return std::nullopt;
    return it->get<std::uint64_t>();
}

// The file name is taken as it stands here; chunks_in is what filters by its form.
std::optional<Chunk> parse_chunk(const cmd::Json& j) {
    if (!j.is_object())
        return std::nullopt;
    auto file = j.find("file");
    auto start = unsigned_field(j, "startMs");
    auto duration = unsigned_field(j, "durationMs");
    if (file == j.end() || !file->is_string() || !start || !duration)
        return std::nullopt;
    return Chunk{file->get<std::string>(), *start, *duration};
}

// The recordings whose writer is open: a recording is live exactly while its id is here.
util::Locked<std::vector<std::string>> ACTIVE;

std::uint64_t now_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A system clock set before 1970 gives 0 instead of wrapping to a huge number, which sweep_in
    // would take for great age.
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

} // namespace

bool valid_id(std::string_view id) {
    // The size test guards id[12] and the substr calls. rec-00000001-000002 passes: eight digits
    // from index 4, a hyphen at 12 and six digits from 13. The digits are not checked for being a
    // real date or time.
    return id.size() == 19 && id.starts_with("rec-") && id[12] == '-' && digits(id.substr(4, 8)) &&
           digits(id.substr(13, 6));
}

cmd::Json to_json(const Meta& meta) {
    // Starts as an explicit array so that a recording without chunks is written as [], which
    // parse_meta requires; a default value would be null.
    cmd::Json chunks = cmd::Json::array();
    for (const auto& c : meta.chunks)
        chunks.push_back({{"file", c.file}, {"startMs", c.start_ms}, {"durationMs", c.duration_ms}});
    return {{"id", meta.id}, {"startedAt", meta.started_at}, {"chunks", std::move(chunks)}};
}

cmd::Json to_json(const ChunkList& list) {
    cmd::Json j = to_json(list.meta);
    // Added to the answer alone. write_meta stores the Meta form, so the live state does not reach
    // the disk.
    j["live"] = list.live;
    return j;
}

std::optional<Meta> parse_meta(std::string_view text) {
    // A parsed object keeps one value per key, so a known key given twice is caught while parsing.
    static const std::set<std::string, std::less<>> known = {"id", "startedAt", "chunks", "file", "startMs",
                                                             "durationMs"};
    // One set of seen keys per open object, innermost last. This lets "file" appear once in each
    // chunk while a second "file" in the same chunk is caught. Repeats of unknown keys are let
    // through.
    std::vector<std::set<std::string, std::less<>>> open_objects;
    bool duplicate = false;
    const cmd::Json::parser_callback_t watch = [&](int, cmd::Json::parse_event_t event, cmd::Json& parsed) {
        using E = cmd::Json::parse_event_t;
        if (event == E::object_start) {
            open_objects.emplace_back();
        } else if (event == E::object_end) {
            if (!open_objects.empty())
                open_objects.pop_back();
        } else if (event == E::key && !open_objects.empty()) {
            const auto& key = parsed.get_ref<const std::string&>();
            if (known.contains(key) && !open_objects.back().insert(key).second)
                duplicate = true;
        }
        return true;
    };
    const cmd::Json j = cmd::Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (j.is_discarded() || duplicate || !j.is_object())
        return std::nullopt;
    auto id = j.find("id");
    auto started = unsigned_field(j, "startedAt");
    auto chunks = j.find("chunks");
    if (id == j.end() || !id->is_string() || !started || chunks == j.end() || !chunks->is_array())
        return std::nullopt;
    Meta meta{id->get<std::string>(), *started, {}};
    for (const auto& c : *chunks) {
        auto chunk = parse_chunk(c);
        // One malformed chunk refuses the whole meta.json, and chunks_in then reports the
        // recording as having no chunks.
        if (!chunk)
            return std::nullopt;
        meta.chunks.push_back(std::move(*chunk));
    }
    return meta;
}

util::Result<fs::path> root(const App& app) {
    const fs::path& data = app.paths().app_data;
    if (data.empty())
        return util::err("Couldn't find Tuvora's data folder (no home folder is known)");
    return data / "recordings";
}

// Compares whole components, so /data/recordings2 is not inside /data/recordings, though the text
// begins alike. The root itself counts as inside. Nothing is looked up on disk: links are not
// resolved, and a ".." anywhere in the path refuses it.
bool inside(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        // A trailing separator of the root adds an empty last component that any path matches.
        if (r->empty() && std::next(r) == root.end())
            break;
        if (p == path.end() || *p != *r)
            return false;
    }
    return std::none_of(path.begin(), path.end(), [](const fs::path& c) { return c == ".."; });
}

// A missing file and a malformed one both give nothing; callers cannot tell them apart.
std::optional<Meta> read_meta(const fs::path& folder) {
    auto text = util::read_text(folder / k_meta_file);
    if (!text)
        return std::nullopt;
    return parse_meta(*text);
}

// Nothing is returned, so the caller does not learn whether the write went through.
void write_meta(const fs::path& folder, const Meta& meta) {
    std::string text;
    try {
        text = to_json(meta).dump();
    } catch (const cmd::Json::exception&) {
        return; // a file name that is not UTF-8 cannot be stored; the old meta.json stays
    }
    (void)util::write_whole(folder / k_meta_file, text, util::Access::Shared);
}

util::Result<Meta> chunks_in(const fs::path& root, const std::string& id) {
    if (!valid_id(id))
        return util::err("bad_id");
    const fs::path folder = root / id;
    auto meta = read_meta(folder);
    // A valid id without a readable meta.json is no error: it gives an empty recording with a
    // start time of 0.
    if (!meta)
        return Meta{id, 0, {}};
    // The folder name wins over the id stored in the file.
    meta->id = id;
    // Removing entries shifts the ones behind them, so an index counts in this filtered list and
    // not in meta.json. If the second of three files is gone, index 1 means the third. chunk_bytes
    // filters through this same function, which keeps its indices in step with the listing.
    std::erase_if(meta->chunks, [&](const Chunk& c) {
        std::error_code ec;
        return !chunk_file_name(c.file) || !fs::is_regular_file(folder / c.file, ec);
    });
    return std::move(*meta);
}

util::Result<ChunkList> listing_in(const fs::path& root, const std::string& id) {
    auto meta = TRY(chunks_in(root, id));
    return ChunkList{std::move(meta), is_active(id)};
}

util::Result<cmd::Bytes> chunk_bytes(const fs::path& root, const std::string& id, std::uint64_t index) {
    auto meta = TRY(chunks_in(root, id));
    if (index >= meta.chunks.size())
        return util::err("no_such_chunk");
    const fs::path path = root / id / meta.chunks[index].file;
    // Second guard after the id and file name checks, working on the joined path.
    if (!inside(root, path))
        return util::err("bad_path");
    // The path itself, not what a link points at: a link is no chunk.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return util::err("no_such_chunk");
    auto read = util::read_whole(path);
    if (read.kind != util::FileRead::Kind::Text)
        return util::err("unreadable");
    return cmd::Bytes(read.text.begin(), read.text.end());
}

util::Result<void> delete_in(const fs::path& root, const std::string& id) {
    // An empty id must be stopped here: root / "" is the root itself, which inside() accepts, and
    // remove_all would then take all recordings.
    if (!valid_id(id))
        return util::err("bad_id");
    if (is_active(id))
        return util::err("recording_in_progress");
    const fs::path folder = root / id;
    if (!inside(root, folder))
        return util::err("bad_path");
    std::error_code ec;
    fs::remove_all(folder, ec);
    // Deleting a recording that is already gone succeeds.
    if (ec && ec != std::errc::no_such_file_or_directory)
        return util::err("unreadable");
    return {};
}

std::uint32_t sweep_in(const fs::path& root, std::optional<std::uint32_t> keep_days, std::uint64_t now) {
    // No number of days means that nothing is swept, whereas 0 days removes recordings of any age
    // that are not active.
    if (!keep_days)
        return 0;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec)
        return 0;
    // Widened before multiplying, because 50 days are 4'320'000'000 ms and no longer fit in 32
    // bits.
    const std::uint64_t keep = std::uint64_t{*keep_days} * 86'400'000;
    std::uint32_t removed = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path folder = it->path();
        std::error_code type_ec;
        // is_directory follows links, so a link to a folder needs the second test to be skipped.
        if (!it->is_directory(type_ec) || it->is_symlink(type_ec))
            continue;
        const std::string id = folder.filename().string();
        if (!valid_id(id) || is_active(id))
            continue;
        std::uint64_t reference = 0;
        // A start time of 0 counts as unknown, and the folder's own modification time stands in
        // for it. For example, 5 s and 250'000'000 ns become 5250 ms. A time before 1970 leaves
        // the folder alone, as the cast to unsigned would wrap.
        if (auto meta = read_meta(folder); meta && meta->started_at != 0) {
            reference = meta->started_at;
        } else {
            struct stat st {};
            if (::lstat(folder.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0)
                continue;
            reference = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
                        static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
        }
        if (!inside(root, folder))
            continue;
        // A start in the future gives age 0 instead of wrapping to a huge age. With one day to
        // keep, an age of 86'400'000 ms stays and 86'400'001 goes.
        const std::uint64_t age = now > reference ? now - reference : 0;
        if (*keep_days != 0 && age <= keep)
            continue;
        std::error_code rm;
        fs::remove_all(folder, rm);
        // A folder that fails to go is left out of the count, and the sweep carries on with the
        // next.
        if (!rm)
            ++removed;
    }
    return removed;
}

// Marks are not counted: marking an id twice is undone by a single mark_inactive. The mark has to
// be set while the writer is open, since delete_in and sweep_in rely on it to leave the folder
// alone.
void mark_active(const std::string& id) {
    ACTIVE.with([&](auto& ids) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    });
}

void mark_inactive(const std::string& id) {
    ACTIVE.with([&](auto& ids) { std::erase(ids, id); });
}

bool is_active(const std::string& id) {
    return ACTIVE.with([&](const auto& ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
}

// WAV -----------------------------------------------------------------------------------------------

namespace {

// Lowest byte first: 44 AC 00 00 reads as 0xAC44, which is 44100. The caller makes sure that four
// bytes are there.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Stops at SIZE_MAX, so a huge chunk size cannot wrap where size_t has 32 bits and send the chunk
// walk backwards.
std::size_t saturating_add(std::size_t a, std::size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

} // namespace

// Walks the chunks after the 12-byte header up to the first "data" chunk, which must come after a
// "fmt " chunk. The Wav returned points into b and copies nothing, so the buffer has to outlive
// it.
util::Result<Wav> parse_wav(const std::uint8_t* b, std::size_t size) {
    const auto not_sound = [] { return util::err("That is not a sound Tuvora can compress."); };
    if (size < 12 || std::string_view(reinterpret_cast<const char*>(b), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<const char*>(b + 8), 4) != "WAVE")
        return not_sound();
    struct Format {
        std::uint16_t tag, channels, bits;
        std::uint32_t rate;
    };
    std::optional<Format> format;
    std::size_t at = 12;
    // The order of the tests matters: size - at would wrap if at had gone past the end.
    while (at <= size && size - at >= 8) {
        const std::string_view chunk_id(reinterpret_cast<const char*>(b + at), 4);
        const std::uint32_t chunk_size = le32(b + at + 4);
        const std::size_t body = at + 8;
        const std::size_t end = saturating_add(body, chunk_size);
        if (chunk_id == "fmt ") {
            if (chunk_size < 16 || size - body < 16)
                return not_sound();
            format = Format{le16(b + body), le16(b + body + 2), le16(b + body + 14), le32(b + body + 4)};
        } else if (chunk_id == "data") {
            // Accepts PCM (tag 1), one channel, 16 bits and 8000 to 48000 samples a second, both
            // ends included.
            if (!format || format->tag != 1 || format->channels != 1 || format->bits != 16 || format->rate < 8000 ||
                format->rate > 48000)
                return not_sound();
            // A data size larger than the buffer, as in a cut-off file, is trimmed to the bytes
            // present. The mask then drops an odd last byte, since a sample takes two: 5 bytes
            // become 4.
            const std::size_t stop = std::min(end, size);
            const std::size_t bytes = (stop - body) & ~std::size_t{1};
            if (bytes == 0)
                return util::err("There is no sound in that.");
            return Wav{format->rate, b + body, bytes};
        }
        // Chunks of odd length are followed by a padding byte. One of 3 bytes with its header at
        // 12 has its body at 20, ends at 23, and the next header is at 24.
        at = saturating_add(end, chunk_size % 2);
    }
    return not_sound();
}

util::Result<cmd::Bytes> encode_wav_as_m4a(const cmd::Bytes& wav) {
    if (wav.size() > k_max_wav)
        return util::err("That sound is too long to compress in one go.");
    auto parsed = TRY(parse_wav(wav.data(), wav.size()));
    // Encoded in memory: a file in the shared temporary folder could be raced or redirected.
    return audio::encode_m4a(parsed.rate, parsed.samples, parsed.size);
}

// The exit handshake -------------------------------------------------------------------------------

std::atomic<bool> QUIT_BEGUN{false};
// Set by the recording_quit_done command and polled by settle_for_exit, hence atomic.
std::atomic<bool> QUIT_FILED{false};

// The steady clock keeps the exit wait from stretching or shrinking when the system time is
// changed.
Clock Clock::real() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

void settle_for_exit(App& app, const Clock& clock) {
    if (!speech::RECORDING_LIVE.load())
        return;
    // Cleared before the event goes out; clearing it afterwards could wipe a quick answer and cost
    // the full wait.
    QUIT_FILED.store(false);
    app.emit("recording://quit", nullptr, "main");
    auto start = clock.now();
    // Whole elapsed seconds, so the wait ends once four full seconds have gone by.
    auto whole_seconds = [&] {
        return std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start).count();
    };
    while (whole_seconds() <= 3 && !QUIT_FILED.load())
        clock.sleep(std::chrono::milliseconds(50));
}

// Commands ------------------------------------------------------------------------------------------

void register_commands(cmd::Table& t) {
    using cmd::Args;
    using cmd::Mode;
    t.add("recording_chunks", Mode::Async, [](const Args& a) -> cmd::Outcome {
        auto id = TRY(a.req<std::string>("id"));
        auto dir = TRY(root(a.app()));
        // The lambda borrows dir and id from this frame, which works because the result is awaited
        // here before they go out of scope.
        auto list = TRY(wait_blocking(a.app(), [&] { return listing_in(dir, id); }));
        return cmd::ok(to_json(list));
    });
    t.add("recording_chunk", Mode::Async, [](const Args& a) -> cmd::Outcome {
        auto id = TRY(a.req<std::string>("id"));
        auto index = TRY(a.req<std::uint64_t>("index"));
        auto dir = TRY(root(a.app()));
        return cmd::ok_bytes(TRY(wait_blocking(a.app(), [&] { return chunk_bytes(dir, id, index); })));
    });
    t.add("recording_delete", Mode::Async, [](const Args& a) -> cmd::Outcome {
        auto id = TRY(a.req<std::string>("id"));
        auto dir = TRY(root(a.app()));
        TRY_VOID(wait_blocking(a.app(), [&] { return delete_in(dir, id); }));
        return cmd::ok();
    });
    t.add("recording_sweep", Mode::Async, [](const Args& a) -> cmd::Outcome {
        auto keep_days = TRY(a.opt<std::uint32_t>("keepDays"));
        auto dir = TRY(root(a.app()));
        // Without keepDays the sweep does nothing and the answer is 0; otherwise it is the number
        // of folders removed.
        return cmd::ok(wait_blocking(a.app(), [&] { return sweep_in(dir, keep_days, now_ms()); }));
    });
    t.add("audio_wav_to_m4a", Mode::Async, [](const Args& a) -> cmd::Outcome {
        // Read in place: the body may be 128 MiB.
        const auto* wav = std::get_if<cmd::Bytes>(&a.call().payload);
        if (!wav)
            return cmd::fail("Send the sound as raw bytes.");
        return cmd::ok_bytes(TRY(wait_blocking(a.app(), [&] { return encode_wav_as_m4a(*wav); })));
    });
    t.add("recording_quit_done", Mode::Sync, [](const Args&) {
        // Ends the wait in settle_for_exit at its next look, which comes about every 50 ms.
        QUIT_FILED.store(true);
        return cmd::ok();
    });
}

} // namespace recordings
