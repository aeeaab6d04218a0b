/*
 * Recognises speech with pocketsphinx in two ways: live, on a worker thread fed through a queue,
 * and in whole stretches on the caller's thread. In the live path an engine makes a recogniser,
 * whose requests put samples into per-task buffers under one mutex; the worker empties the front
 * task's buffer, resamples it to 16 kHz, feeds the decoder and posts partial and final outcomes.
 * The stretch path runs its samples as a single utterance and reads word times from the decoder's
 * segments. Both load their decoder through one function that opens the library first, so later
 * code uses the function table without checking it again.
 */
#include "speech/sphinx.h"

#include "log.h"
#include "util/library.h"

#include <pocketsphinx.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

namespace speech::sphinx {

namespace {

// The list is expanded twice, once for the table's fields and once to bind them, so a function
// added here gets both.
#define TUVORA_POCKETSPHINX_FUNCTIONS(F)                                                                     \
    F(cmd_ln_init) F(cmd_ln_free_r) F(ps_args) F(ps_init) F(ps_free) F(ps_start_utt) F(ps_end_utt)            \
    F(ps_process_raw) F(ps_get_hyp) F(ps_seg_iter) F(ps_seg_next) F(ps_seg_frames) F(ps_seg_word)

// pocketsphinx (with sphinxbase, which it loads), opened when a decoder is first made: most starts
// never make one.
struct Pocketsphinx {
    TUVORA_POCKETSPHINX_FUNCTIONS(TUVORA_LIBRARY_FUNCTION)
};

util::Result<Pocketsphinx> open_pocketsphinx() {
    using util::library::Library;
    Pocketsphinx api;
    // Its headers carry no version; this is the library of the API they declare.
    TRY_VOID(util::library::fill(api, {"libpocketsphinx.so.3"}, [](Library& library, Pocketsphinx& table) {
        TUVORA_POCKETSPHINX_FUNCTIONS(TUVORA_LIBRARY_BIND)
    }));
    return api;
}

util::Result<const Pocketsphinx*> pocketsphinx() {
    // A local static is constructed once even when several threads arrive together, so live and
    // stretch decoders share one holder.
    static util::library::Lazy<Pocketsphinx> library(open_pocketsphinx);
    return library.get();
}

// A decoder is only made once the library is open.
const Pocketsphinx& opened() { return *pocketsphinx().value(); }

// Audio reaches the decoder at this rate, so the quarter second below is 16000 / 4 = 4000 samples,
// counted after resampling.
constexpr int k_rate = 16000;
// A partial is looked for after each quarter second of audio.
constexpr std::size_t k_partial_samples = k_rate / 4;

std::filesystem::path acoustic(const std::filesystem::path& f) { return f / "en-us"; }
std::filesystem::path language(const std::filesystem::path& f) { return f / "en-us.lm.bin"; }
std::filesystem::path dictionary(const std::filesystem::path& f) { return f / "cmudict-en-us.dict"; }

// Logs a warning and returns null whichever step fails; otherwise the caller owns the decoder and
// must hand it to ps_free. The caller chooses whether silence is removed because that decides
// whether frame numbers still follow the audio.
ps_decoder_t* load_decoder(const std::filesystem::path& folder, bool remove_silence) {
    if (!model_present(folder)) {
        tlog::warn("speech", "no speech model in {}", folder.string());
        return nullptr;
    }
    auto library = pocketsphinx();
    if (!library.ok()) {
        tlog::warn("speech", "the recogniser could not be loaded: {}", library.error());
        return nullptr;
    }
    const Pocketsphinx& sphinx = **library;
    // These locals own the characters that the settings call below receives as bare pointers, so
    // they must outlive it.
    const std::string hmm = acoustic(folder).string(), lm = language(folder).string(), dict = dictionary(folder).string();
    // The options are variadic name and value pairs closed by the null pointer, which must stay
    // last. TRUE makes parsing strict, so an unknown option gives a null result instead of being
    // ignored.
    cmd_ln_t* config = sphinx.cmd_ln_init(nullptr, sphinx.ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(),
                                   "-remove_silence", remove_silence ? "yes" : "no", "-logfn", "/dev/null", nullptr);
    if (!config) {
        tlog::warn("speech", "the speech model's settings were refused");
        return nullptr;
    }
    ps_decoder_t* ps = sphinx.ps_init(config);
    // The decoder keeps its own reference to the settings, so this one is dropped whether or not
    // ps_init succeeded.
    sphinx.cmd_ln_free_r(config);
    if (!ps)
        tlog::warn("speech", "the speech model in {} did not load", folder.string());
    return ps;
}

// Sentence marks, silence and noises ("<s>", "<sil>", "[NOISE]", "++UM++") are not words of the lecture.
bool is_filler(std::string_view word) {
    // The empty test has to come first, since front() on an empty view is undefined.
    return word.empty() || word.front() == '<' || word.front() == '[' || word.starts_with("++");
}

// "read(2)" names the dictionary's second pronunciation of "read".
std::string_view without_variant(std::string_view word) {
    if (word.size() > 2 && word.back() == ')') {
        const auto open = word.rfind('(');
        // For "read(2)" the bracket is at index 4, so the first four characters are kept. A
        // bracket at index 0 leaves the word whole, so stripping never yields an empty word.
        if (open != std::string_view::npos && open > 0)
            return word.substr(0, open);
    }
    return word;
}

// One task's mailbox, filled by its request and emptied by the decoding thread. Audio and flags
// are touched only under the queue's mutex; the number is set before the task is queued and not
// changed after, so it can be read without the lock.
struct TaskState {
    std::uint32_t number = 0;
    std::vector<float> audio; // channel 0, waiting to be decoded
    bool ended = false;
    bool cancelled = false;
};

// Shared between the session's threads and the decoding thread.
struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<TaskState>> tasks; // in starting order; the front one is decoded
    bool quit = false;
};

// The caller's handle on one task. It shares ownership of the queue and the task, so calls made
// after the task was popped, or after the recogniser is gone, still reach live objects and simply
// have no effect on decoding.
class SphinxRequest : public Request {
  public:
    SphinxRequest(std::shared_ptr<Queue> queue, std::shared_ptr<TaskState> task) : m_queue(std::move(queue)), m_task(std::move(task)) {}
    void append(const Samples& samples) override {
        // A stride of 0 counts as 1; used as it is, it would read the first sample over and over.
        const std::size_t stride = samples.stride == 0 ? 1 : samples.stride;
        {
            std::lock_guard lock(m_queue->mutex);
            // Tested under the lock that also guards setting the flags, so no sample can join a
            // task once it has ended or been cancelled.
            if (m_task->ended || m_task->cancelled)
                return;
            auto& audio = m_task->audio;
            if (stride == 1) {
                audio.insert(audio.end(), samples.data, samples.data + samples.frames);
            } else {
                // Keeps one channel of interleaved frames: with a stride of 2 and three frames it
                // takes indices 0, 2 and 4.
                for (std::size_t i = 0; i < samples.frames; ++i)
                    audio.push_back(samples.data[i * stride]);
            }
        }
        m_queue->wake.notify_one();
    }
    void end_audio() override { mark([](TaskState& t) { t.ended = true; }); }
    void cancel() override { mark([](TaskState& t) { t.cancelled = true; }); }

  private:
    // Changes the task under the mutex so that the update cannot fall between the worker's check
    // of its wait condition and its going to sleep, which would lose the wake-up.
    template <typename F> void mark(F f) {
        {
            std::lock_guard lock(m_queue->mutex);
            f(*m_task);
        }
        m_queue->wake.notify_one();
    }
    std::shared_ptr<Queue> m_queue;
    std::shared_ptr<TaskState> m_task;
};

// Owns the decoding thread. Loading the model, decoding and calling the outcome function all
// happen there, so neither the constructor nor start_task waits for them. The outcome function
// must not destroy the recogniser, because the destructor joins the thread it would be running on.
class SphinxRecognizer : public Recognizer {
  public:
    SphinxRecognizer(std::filesystem::path folder, double input_rate, OutcomeFn on_outcome)
        : m_queue(std::make_shared<Queue>()) {
        // Started in the body, once m_queue exists, because the thread uses it at once.
        m_thread = std::thread([this, folder = std::move(folder), input_rate, on_outcome = std::move(on_outcome)] {
            run(folder, input_rate, on_outcome);
        });
    }
    ~SphinxRecognizer() override {
        {
            std::lock_guard lock(m_queue->mutex);
            // Quitting takes precedence over queued work, so tasks still waiting get no outcome.
            // The flag is looked at only between passes, so the join can last as long as a model
            // load or the decoding of one batch.
            m_queue->quit = true;
        }
        m_queue->wake.notify_one();
        m_thread.join();
    }

    std::shared_ptr<Request> start_task(std::uint32_t number) override {
        auto task = std::make_shared<TaskState>();
        task->number = number;
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->tasks.push_back(task);
        }
        m_queue->wake.notify_one();
        return std::make_shared<SphinxRequest>(m_queue, std::move(task));
    }

  private:
    // Each pass takes what the front task has gathered while holding the lock, then decodes with
    // the lock released, so append() does not wait for the decoder. The utterance state lives
    // outside the loop because one task usually spans many passes.
    void run(const std::filesystem::path& folder, double input_rate, const OutcomeFn& post) {
        ps_decoder_t* ps = load(folder);
        auto resampler = Resampler::make(input_rate, k_rate);
        // Without a decoder or a resampler the thread keeps running, so that each task is answered
        // with an error instead of being left without an outcome.
        const bool usable = ps && resampler.ok();
        const Pocketsphinx* sphinx = ps ? &opened() : nullptr;
        std::vector<float> audio;
        std::vector<std::int16_t> pcm;
        bool in_utterance = false;
        std::size_t since_partial = 0;
        std::string last;
        for (;;) {
            std::shared_ptr<TaskState> task;
            bool ended = false;
            bool cancelled = false;
            {
                std::unique_lock lock(m_queue->mutex);
                m_queue->wake.wait(lock, [&] {
                    if (m_queue->quit)
                        return true;
                    if (m_queue->tasks.empty())
                        return false;
                    const auto& t = *m_queue->tasks.front();
                    // Only the front task can wake the worker; audio for later tasks piles up
                    // until those before it end or are cancelled. When nothing can be decoded, a
                    // task with no audio is enough, so its failure is reported at once.
                    return !t.audio.empty() || t.ended || t.cancelled || !usable;
                });
                if (m_queue->quit)
                    break;
                task = m_queue->tasks.front();
                audio.clear();
                // Swapping hands the task the cleared buffer of the previous pass, which reuses
                // its capacity and keeps the lock only briefly.
                audio.swap(task->audio);
                ended = task->ended;
                cancelled = task->cancelled;
                // Since append() refuses audio once a flag is set, the samples just taken are the
                // task's last and it can leave the queue now.
                if (ended || cancelled || !usable)
                    m_queue->tasks.pop_front();
            }
            if (!usable) {
                if (!cancelled)
                    post(Outcome{task->number, std::nullopt, false, ErrorClass::OnDeviceUnavailable});
                continue;
            }
            // Tested before the ended case, so a task with both flags set posts nothing and its
            // last samples are dropped.
            if (cancelled) {
                // The decoder is reused, so an open utterance must be closed before the next task
                // starts its own.
                if (in_utterance)
                    sphinx->ps_end_utt(ps);
                in_utterance = false;
                since_partial = 0;
                last.clear();
                continue;
            }
            pcm.clear();
            resampler->convert({audio.data(), audio.size(), 1, input_rate}, pcm);
            // A task that ends without any audio still gets an utterance, so the hypothesis read
            // below belongs to it and not to the task before.
            if (!in_utterance && (!pcm.empty() || ended)) {
                sphinx->ps_start_utt(ps);
                in_utterance = true;
            }
            if (!pcm.empty()) {
                // The two FALSE arguments ask for the search to run now and say that more audio
                // may follow in this utterance.
                sphinx->ps_process_raw(ps, pcm.data(), pcm.size(), FALSE, FALSE);
                since_partial += pcm.size();
            }
            if (ended) {
                if (in_utterance)
                    sphinx->ps_end_utt(ps);
                in_utterance = false;
                const char* hyp = sphinx->ps_get_hyp(ps, nullptr);
                // The text belongs to the decoder and is null when nothing was recognised, so it
                // is copied here, with null becoming an empty final result.
                post(Outcome{task->number, std::string(hyp ? hyp : ""), true, std::nullopt});
                since_partial = 0;
                last.clear();
            } else if (since_partial >= k_partial_samples) {
                since_partial = 0;
                const char* hyp = sphinx->ps_get_hyp(ps, nullptr);
                std::string text = hyp ? hyp : "";
                // Unchanged text is not posted again. As `last` starts empty for each task, an
                // empty first partial is skipped too.
                if (text != last) {
                    last = text;
                    post(Outcome{task->number, text, false, std::nullopt});
                }
            }
        }
        if (ps) {
            // Quitting may come in the middle of a task, so the utterance is closed before the
            // decoder is freed.
            if (in_utterance)
                sphinx->ps_end_utt(ps);
            sphinx->ps_free(ps);
        }
    }

    static ps_decoder_t* load(const std::filesystem::path& folder) { return load_decoder(folder, true); }

    std::shared_ptr<Queue> m_queue;
    std::thread m_thread;
};

class SphinxEngine : public Engine {
  public:
    explicit SphinxEngine(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    // Looks at the disk on each call, so a model installed or removed while the program runs is
    // noticed.
    bool supports(const std::string& locale) const override { return locale == k_locale && model_present(m_folder); }
    util::Result<std::unique_ptr<Recognizer>> make(const std::string& locale, double input_rate, OutcomeFn on_outcome) override {
        if (!supports(locale))
            return util::err("no model for " + locale);
        // Success means only that the files are present. The model loads later on the worker, and
        // a failure there arrives as an OnDeviceUnavailable outcome for each task that was not
        // cancelled.
        return std::unique_ptr<Recognizer>(std::make_unique<SphinxRecognizer>(m_folder, input_rate, std::move(on_outcome)));
    }

  private:
    std::filesystem::path m_folder;
};

} // namespace

std::filesystem::path model_folder() {
#ifdef TUVORA_TEST_BUILD
    if (const char* folder = std::getenv("TUVORA_TEST_SPEECH_MODEL"))
        return folder;
#endif
    return "/usr/share/pocketsphinx/model/en-us";
}

bool model_present(const std::filesystem::path& folder) {
    std::error_code ec;
    // With an error code these checks answer false for a path that cannot be examined instead of
    // throwing.
    return std::filesystem::is_directory(acoustic(folder), ec) && std::filesystem::is_regular_file(language(folder), ec) &&
           std::filesystem::is_regular_file(dictionary(folder), ec);
}

std::shared_ptr<Engine> make_engine(std::filesystem::path folder) { return std::make_shared<SphinxEngine>(std::move(folder)); }

util::Result<std::unique_ptr<WordDecoder>> WordDecoder::open(const std::filesystem::path& folder) {
    // Silence stays in: dropping it would shift every later word's frames away from the audio.
    ps_decoder_t* ps = load_decoder(folder, false);
    if (!ps)
        return util::err("no speech model");
    return std::unique_ptr<WordDecoder>(new WordDecoder(ps));
}

// open() never builds an object around a null decoder, and a decoder exists only if the library
// opened, so neither needs a check.
WordDecoder::~WordDecoder() { opened().ps_free(static_cast<ps_decoder_t*>(m_decoder)); }

std::optional<std::vector<TimedWord>> WordDecoder::decode(const std::vector<std::int16_t>& pcm, const std::function<bool()>& stop) {
    auto* ps = static_cast<ps_decoder_t*>(m_decoder);
    const Pocketsphinx& sphinx = opened();
    // One second of samples: 40000 samples go in as 16000, 16000 and 8000, with `stop` asked
    // before each piece.
    constexpr std::size_t piece = k_decoder_rate;
    // The decoder gives 100 frames a second.
    constexpr double frame_s = 0.01;
    // An utterance that cannot start gives an empty list; no value at all is kept for a decode
    // that was stopped.
    if (sphinx.ps_start_utt(ps) < 0)
        return std::vector<TimedWord>{};
    for (std::size_t at = 0; at < pcm.size(); at += piece) {
        if (stop()) {
            // Closed even though its words are dropped, so that the next decode() can start a new
            // utterance.
            sphinx.ps_end_utt(ps);
            return std::nullopt;
        }
        sphinx.ps_process_raw(ps, pcm.data() + at, std::min(piece, pcm.size() - at), FALSE, FALSE);
    }
    sphinx.ps_end_utt(ps);
    // Asked once more, so a stop that came during the last piece or while the utterance was being
    // finished still counts.
    if (stop())
        return std::nullopt;
    std::vector<TimedWord> words;
    // Frame numbers run on across the decoder's utterances, so times count from this one's first
    // segment, which begins with its audio.
    std::optional<int> first;
    // ps_seg_next frees the iterator when it passes the last segment, so leaving this loop early
    // would leak it.
    for (ps_seg_t* seg = sphinx.ps_seg_iter(ps); seg; seg = sphinx.ps_seg_next(seg)) {
        int start = 0, end = 0;
        sphinx.ps_seg_frames(seg, &start, &end);
        // Set before fillers are skipped, so leading silence counts towards the time of the first
        // word.
        if (!first)
            first = start;
        const char* word = sphinx.ps_seg_word(seg);
        if (!word || is_filler(word))
            continue;
        // The end frame is inclusive, hence the + 1: with a first frame of 200, a word on frames
        // 250 to 289 runs from 0.5 s to 0.9 s.
        words.push_back({std::string(without_variant(word)), (start - *first) * frame_s, (end + 1 - *first) * frame_s});
    }
    return words;
}

} // namespace speech::sphinx
