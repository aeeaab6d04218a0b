/*
 * Answers the page's requests to pick a recording, transcribe it and cancel, and supplies the
 * recogniser that works on the device. A pick checks that the file can be read before it hands out
 * a token. A transcription turns that token back into a path, takes the busy flag, fills a
 * RunRequest and waits while run() works through the file. With the recogniser from
 * program_service(), run() starts a SphinxAttempt per try, whose thread reports through an Inbox.
 * The handlers share one Service, and its cancel flag is how the cancel command reaches a run in
 * progress.
 */
#include "speech_file/service.h"

#include "app.h"
#include "recordings.h"
#include "speech/audio.h"
#include "speech/segments.h"
#include "speech/sphinx.h"
#include "util/text.h"

#include <thread>

namespace speech_file {

namespace {

// One stretch decoded on a thread of its own, so the run's waiting loop still sees a cancel and the
// deadline every step.
class SphinxAttempt : public Attempt {
  public:
    SphinxAttempt(std::shared_ptr<speech::sphinx::WordDecoder> decoder, const std::vector<float>& audio, double rate,
                  std::shared_ptr<Inbox> inbox)
        : m_stop(std::make_shared<std::atomic<bool>>(false)) {
        // The thread gets its own copy of the samples and shares ownership of the decoder, inbox
        // and stop flag, so it borrows nothing from the caller.
        m_thread = std::thread([decoder = std::move(decoder), audio, rate, inbox = std::move(inbox), stop = m_stop] {
            std::vector<std::int16_t> pcm;
            auto resampler = speech::Resampler::make(rate, speech::sphinx::k_decoder_rate);
            if (!resampler) {
                // An unclassified error makes recognise() try once more and then count the stretch
                // as skipped, instead of ending the run.
                inbox->push({{}, std::nullopt, false, Stop::Unclassified});
                inbox->close();
                return;
            }
            resampler->convert({audio.data(), audio.size(), 1, rate}, pcm);
            auto words = decoder->decode(pcm, [&] { return stop->load(); });
            // Without words nothing is pushed, and the close alone tells recognise() that this
            // attempt gave no result.
            if (words) {
                Outcome outcome;
                std::string text;
                for (auto& w : *words) {
                    if (!text.empty())
                        text += ' ';
                    // The text must be copied before the next line moves it out of the word.
                    text += w.text;
                    outcome.words.push_back({std::move(w.text), w.start, w.end});
                }
                outcome.text = std::move(text);
                outcome.final = true;
                inbox->push(std::move(outcome));
            }
            inbox->close();
        });
    }
    ~SphinxAttempt() override {
        // The flag goes up before the join so that the decoder's callback can end the work early.
        // Joining also keeps attempts apart: recognise() destroys one before starting the next, so
        // two threads don't use the shared decoder at once.
        m_stop->store(true);
        m_thread.join();
    }
    void cancel() override { m_stop->store(true); }

  private:
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::thread m_thread;
};

// One decoder for the whole run, loaded with the first stretch.
class SphinxRecogniser : public Recogniser {
  public:
    explicit SphinxRecogniser(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::unique_ptr<Attempt> start(const std::vector<float>& audio, double rate, std::shared_ptr<Inbox> inbox) override {
        if (!m_decoder) {
            auto opened = speech::sphinx::WordDecoder::open(m_folder);
            if (!opened) {
                // Report and close both happen before start() returns; the inbox keeps them until
                // recognise() first waits. This error ends the whole run, with no second attempt.
                inbox->push({{}, std::nullopt, false, Stop::OnDeviceUnavailable});
                inbox->close();
                // An empty attempt spares recognise() a null check when it cancels.
                return std::make_unique<NoAttempt>();
            }
            m_decoder = std::move(*opened);
        }
        return std::make_unique<SphinxAttempt>(m_decoder, audio, rate, std::move(inbox));
    }

  private:
    struct NoAttempt : Attempt {
        void cancel() override {}
    };
    std::filesystem::path m_folder;
    std::shared_ptr<speech::sphinx::WordDecoder> m_decoder;
};

std::optional<std::uint64_t> modified_ms(const std::filesystem::path& path) {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    const auto system = std::chrono::file_clock::to_sys(time);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
    // A time before 1970 is negative and would wrap to a huge unsigned number; it counts as
    // unknown, and the pick then leaves out modifiedMs.
    if (ms < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(ms);
}

} // namespace

cmd::Json dialog_options() {
    return {{"title", "Choose a recording"},
            {"multiple", false},
            // GTK matches patterns with letter case; LECTURE.MP3 is offered all the same.
            {"caseless", true},
            {"filters", cmd::Json::array({{{"name", "Audio and video"},
                                                {"extensions", {"m4a", "mp3", "wav", "aac", "aiff", "aif", "caf", "flac", "mp4",
                                                                "mov", "m4v"}}}})}};
}

std::shared_ptr<Service> program_service() {
    auto service = std::make_shared<Service>();
    // Stands in until a real dialog is assigned, so a pick before then answers "unknown".
    service->choose = [](App&, const std::string&, const cmd::Json&) -> util::Result<std::optional<std::filesystem::path>> {
        return util::err(k_unknown);
    };
    service->recogniser = [](const std::vector<std::string>& locales)
        -> std::optional<std::pair<std::string, std::unique_ptr<Recogniser>>> {
        const auto folder = speech::sphinx::model_folder();
        // Candidates are tried in order. Here the model is just looked for; loading it waits for
        // the first start().
        for (const auto& locale : locales)
            if (locale == speech::sphinx::k_locale && speech::sphinx::model_present(folder))
                return std::make_pair(locale, std::unique_ptr<Recogniser>(std::make_unique<SphinxRecogniser>(folder)));
        return std::nullopt;
    };
    service->recordings_root = [](App& app) { return recordings::root(app); };
    service->now = speech::now_ms;
    return service;
}

void register_commands(cmd::Table& t, std::shared_ptr<Service> service) {
    t.add("speech_file_pick", cmd::Mode::Async, [service](const cmd::Args& a) -> cmd::Outcome {
        App& app = a.app();
        auto chosen = service->choose(app, a.caller(), dialog_options());
        if (!chosen)
            return cmd::fail(chosen.error());
        // A closed dialog is no error: the page gets an empty success.
        if (!*chosen)
            return cmd::ok();
        const std::filesystem::path path = **chosen;
        std::optional<double> duration;
        try {
            auto read = wait_blocking(app, [path]() -> util::Result<double> {
                // Opening the file now refuses one without decodable audio at the pick, not later
                // in a transcription.
                auto source = av::Source::open(path);
                if (!source)
                    return util::err(k_unreadable);
                return duration_of(**source, path);
            });
            if (!read)
                return cmd::fail(k_unreadable);
            duration = *read;
        } catch (...) {
            return cmd::fail(k_unknown);
        }
        std::string name = util::utf8_lossy(path.filename().string());
        if (!offered(name))
            return cmd::fail(k_unreadable);
        const auto modified = modified_ms(path);
        const std::uint64_t now = service->now ? service->now() : speech::now_ms();
        nlohmann::ordered_json picked;
        // The path is held after the last check that can fail, so a refused file leaves an earlier
        // choice and its token as they were.
        picked["token"] = service->chosen.hold(path, now);
        picked["name"] = name;
        picked["durationS"] = *duration;
        if (modified)
            picked["modifiedMs"] = *modified;
        return cmd::ok(picked);
    });

    t.add("speech_file_transcribe", cmd::Mode::Async, [service](const cmd::Args& a) -> cmd::Outcome {
        auto token = TRY(a.req<std::string>("token"));
        auto locale = TRY(a.opt<std::string>("locale"));
        auto record = TRY(a.opt<std::string>("record"));
        auto channel = TRY(a.channel("onEvent"));
        if (record && !recordings::valid_id(*record))
            return cmd::fail(k_recording_unavailable);
        const auto path = service->chosen.held(token);
        if (!path)
            return cmd::fail(k_bad_token);
        bool idle = false;
        // The exchange succeeds for one caller at a time. It comes before Clear exists, so a
        // refused call returns without lowering the flag of the run that holds it.
        if (!service->busy.compare_exchange_strong(idle, true))
            return cmd::fail(k_busy);
        struct Clear {
            std::atomic<bool>& busy;
            ~Clear() { busy.store(false); }
        } clear{service->busy};
        // Clears a cancel left from an earlier run or sent while idle, which would stop this run
        // at its first check. Doing this before taking the busy flag could wipe out a cancel meant
        // for the run in progress.
        service->cancel.store(false);
        App& app = a.app();
        RunRequest request;
        request.path = *path;
        request.channel = std::move(channel);
        request.cancel = &service->cancel;
        request.now = service->now;
        request.timing = service->timing;
        if (record) {
            auto root = service->recordings_root(app);
            if (!root)
                return cmd::fail(k_recording_unavailable);
            request.record = RecordingTarget{*root, *record};
        }
        // Linux asks no permission for recognition on the device.
        auto recogniser = service->recogniser(speech::candidate_locales(locale));
        if (!recogniser)
            return cmd::fail(k_on_device_unavailable);
        request.locale = recogniser->first;
        // A borrowed pointer: the local `recogniser` owns the object and has to outlive run().
        request.recogniser = recogniser->second.get();
        util::Result<Done> done = util::err(k_unknown);
        try {
            done = wait_blocking(app, [&request] { return run(request); });
        } catch (...) {
            return cmd::fail(k_unknown);
        }
        if (!done)
            return cmd::fail(done.error());
        // Only the file this run read is let go: a newer choice keeps its token.
        if (service->chosen.held(token))
            service->chosen.release();
        return cmd::ok(to_json(*done));
    });

    t.add("speech_file_cancel", cmd::Mode::Sync, [service](const cmd::Args&) -> cmd::Outcome {
        // Raises the flag and returns without waiting for the run to end; run() and recognise()
        // look at it between their steps.
        service->cancel.store(true);
        return cmd::ok();
    });
}

} // namespace speech_file
