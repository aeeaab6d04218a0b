/*
 * Encodes incoming float samples into numbered AAC files, with one mutex-guarded slot between the
 * threads that deliver audio and the owner. Sink::append converts samples and writes them to the
 * slot's chunk while holding the mutex. Recording::tick and finish take the chunk out under the
 * same mutex and close it after releasing it. close then turns the frame count into a duration and
 * lists the chunk in m_chunks, which write_meta stores. Write failures reach the owner through an
 * atomic flag shared with the sinks.
 */
#include "recordings/audio.h"

#include <fmt/format.h>

#include <cmath>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace recordings::audio {

namespace {

// Measured on the clock passed to tick, not in audio received, so a silent source still rotates.
constexpr std::uint64_t k_chunk_ms = 300'000;
constexpr std::uint32_t k_first_capacity = 8192;

} // namespace

std::string chunk_name(std::uint64_t index) { return fmt::format("chunk-{:03}.m4a", index); }

// Picks the whole number of input samples averaged into one output sample. 96000 gives ceil(2.0 -
// 0.01) = 2 and 48000 Hz out; 88200 gives ceil(1.8275) = 2 and 44100 Hz. The 0.01 keeps a rate
// slightly above a multiple, such as 96100, at factor 2 instead of 3.
Factor factor_for(double input_rate) {
    if (input_rate <= 48000.5)
        return {1, input_rate};
    const auto f = std::max<std::uint64_t>(2, static_cast<std::uint64_t>(std::ceil(input_rate / 48000.0 - 0.01)));
    return {f, input_rate / static_cast<double>(f)};
}

util::Result<Open> open_chunk(const fs::path& folder, std::uint64_t index, double input_rate) {
    Open o;
    o.name = chunk_name(index);
    o.path = folder / o.name;
    const Factor f = factor_for(input_rate);
    o.factor = f.factor;
    o.input_rate = input_rate;
    o.output_rate = f.output_rate;
    auto file = FileDestination::create(o.path);
    if (!file.ok())
        return util::err("file");
    // The destination lives on the heap, so moving the Open later does not move the object the
    // writer was opened on.
    o.file = std::move(*file);
    auto writer = AacWriter::open(*o.file, o.output_rate);
    if (!writer.ok()) {
        o.file.reset();
        std::error_code ec;
        fs::remove(o.path, ec);
        return util::err("file");
    }
    o.writer = std::move(*writer);
    o.buffer.resize(k_first_capacity);
    o.capacity = k_first_capacity;
    return o;
}

// Sink --------------------------------------------------------------------------------------------

void Sink::append(const Samples& in) const {
    // Held for the whole append, so a rotation cannot take the chunk away in the middle of a
    // write.
    std::lock_guard lock(m_slot->mutex);
    if (!m_slot->open || m_slot->open->broken)
        return;
    Open& o = *m_slot->open;
    const std::size_t n = in.frames;
    if (n == 0)
        return;
    // broken stops writes to this chunk, while m_failed tells the owner. A later rotation installs
    // a fresh chunk, where audio resumes.
    auto fail = [&] {
        o.broken = true;
        m_failed->store(true);
    };
    if (std::fabs(in.rate - o.input_rate) > 0.5 || !in.data)
        return fail();
    const std::size_t stride = in.stride == 0 ? 1 : in.stride;
    // Output samples this call completes, counting those left over from earlier calls: with factor
    // 2, one pending and 512 new samples, k is 256 and one sample stays pending.
    const std::uint64_t k = (n + o.pending_count) / o.factor;
    if (k == 0) {
        for (std::size_t i = 0; i < n; ++i)
            o.pending_sum += in.data[i * stride];
        o.pending_count += n;
        return;
    }
    if (o.capacity < k) {
        // Doubling keeps reallocations rare, and k wins when doubling is not enough: from 8192, a
        // need of 10000 grows to 16384 and a need of 20000 to 20000.
        const std::uint64_t grown = std::max<std::uint64_t>(2ull * o.capacity, k);
        if (grown > UINT32_MAX)
            return fail();
        try {
            o.buffer.resize(grown);
        } catch (const std::bad_alloc&) {
            return fail();
        }
        o.capacity = static_cast<std::uint32_t>(grown);
    }
    std::size_t out = 0;
    if (o.factor == 1) {
        for (std::size_t i = 0; i < n; ++i)
            o.buffer[i] = in.data[i * stride];
        out = n;
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            o.pending_sum += in.data[i * stride];
            // A group may span several appends, so its sum and count live in the chunk. A group
            // still incomplete when the chunk closes is not written.
            if (++o.pending_count == o.factor) {
                o.buffer[out++] = o.pending_sum / static_cast<float>(o.pending_count);
                o.pending_sum = 0;
                o.pending_count = 0;
            }
        }
    }
    if (o.writer->write(o.buffer.data(), out).ok())
        o.frames += out;
    else
        fail();
}

// Recording ---------------------------------------------------------------------------------------

util::Result<Recording> Recording::start(const fs::path& root, const std::string& id, std::uint64_t started_at,
                                         double sample_rate) {
    if (!valid_id(id))
        return util::err("bad_id");
    const fs::path folder = root / id;
    if (!inside(root, folder))
        return util::err("exists");
    std::error_code ec;
    if (fs::exists(folder / "meta.json", ec) || fs::exists(folder / chunk_name(0), ec))
        return util::err("exists");
    fs::create_directories(folder, ec);
    if (ec)
        return util::err("folder");
    auto first = open_chunk(folder, 0, sample_rate);
    if (!first.ok()) {
        fs::remove_all(folder, ec);
        return std::move(first).take_error();
    }
    // Done once the first chunk is open, so the error returns above need no undo; finish makes the
    // matching mark_inactive call.
    mark_active(id);
    Recording r;
    r.m_id = id;
    r.m_folder = folder;
    r.m_slot = std::make_shared<detail::Slot>();
    r.m_slot->open = std::move(*first);
    r.m_failed = std::make_shared<std::atomic<bool>>(false);
    r.m_started_at = started_at;
    r.m_rate = sample_rate;
    r.m_next_index = 1;
    r.m_chunk_started = started_at;
    r.write_meta();
    return r;
}

// A moved-from Recording has a null m_slot, so finish returns at once and only the final holder
// closes the chunk.
Recording::~Recording() { finish(); }

void Recording::tick(std::uint64_t now_ms) {
    if (m_finished || !m_slot)
        return;
    // A clock that steps backwards counts as age 0 instead of wrapping to a huge unsigned value.
    const std::uint64_t age = now_ms > m_chunk_started ? now_ms - m_chunk_started : 0;
    if (age < k_chunk_ms)
        return;
    // Also when the rotation fails, so that it is tried again five minutes later, not on every tick.
    m_chunk_started = now_ms;
    // Opened before the lock is taken, so audio keeps flowing into the old chunk meanwhile. If
    // opening fails, that chunk stays in use and the index is not consumed.
    auto next = open_chunk(m_folder, m_next_index, m_rate);
    if (!next.ok())
        return;
    ++m_next_index;
    std::optional<Open> old;
    {
        std::lock_guard lock(m_slot->mutex);
        old = std::exchange(m_slot->open, std::move(*next));
    }
    if (old)
        close(std::move(*old));
    write_meta();
}

void Recording::close(Open o) {
    const bool closed = o.writer->close().ok();
    o.writer.reset();
    // The chunk reaches the disk before the meta.json that lists it, so a crash never leaves a listed
    // chunk that does not play.
    const bool synced = closed && o.file->sync();
    o.file.reset();
    // A chunk without frames is dropped without raising the failure flag. Its index stays used, so
    // listed names can skip a number.
    if (o.frames == 0) {
        std::error_code ec;
        fs::remove(o.path, ec);
        return;
    }
    if (!synced) {
        // A chunk without its index does not play: it stays on disk unlisted, and the owner hears
        // that audio was lost.
        m_failed->store(true);
        return;
    }
    const auto duration = static_cast<std::uint64_t>(std::llround(static_cast<double>(o.frames) * 1000.0 / o.output_rate));
    // m_total is still the sum of the earlier durations here, which makes it this chunk's start.
    // 14,400,000 frames at 48000 Hz last 300,000 ms, so the next chunk starts at 300,000.
    m_chunks.push_back(Chunk{o.name, m_total, duration});
    m_total += duration;
}

void Recording::finish() {
    if (m_finished || !m_slot)
        return;
    // Set before any work, so the destructor's call after an explicit finish does nothing.
    m_finished = true;
    std::optional<Open> last;
    {
        std::lock_guard lock(m_slot->mutex);
        last = std::exchange(m_slot->open, std::nullopt);
    }
    if (last)
        close(std::move(*last));
    if (!m_chunks.empty()) {
        write_meta();
    } else {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    mark_inactive(m_id);
}

void Recording::write_meta() const { recordings::write_meta(m_folder, Meta{m_id, m_started_at, m_chunks}); }

} // namespace recordings::audio
