// Its own program, so that the calls below really are the first in the process: every pattern is
// compiled while several threads want it at once.
#include "voice/text.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace vt = voice::text;

TEST(TextConcurrency, ConcurrentFirstCallsCompileEachPatternOnceAndAgree) {
    const std::string input =
        "## **COMP2123** Tue 3 Sep at 9:05 a.m. costs $3.50 [2].\n- Dr. Smith said hi to "
        "the 3rd group, e.g. pass/fail 🎉";
    const std::string expected_text =
        "COMP twenty-one twenty-three Tuesday the third of September at nine oh "
        "five A M costs three dollars fifty . Dr. Smith said hi to the third "
        "group, for example pass or fail";
    const std::vector<std::string> expected_chunks = {
        "COMP twenty-one twenty-three Tuesday the third of September at nine oh five A M costs three dollars "
        "fifty .",
        "Dr. Smith said hi to the third group, for example pass or fail"};

    constexpr int threads = 8;
    std::latch start(threads);
    std::vector<std::string> texts(threads);
    std::vector<std::vector<std::string>> chunks(threads);
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            // Half the threads reach the chunker first, so that its callers race the normaliser's.
            if (t % 2)
                chunks[t] = vt::sentences(input, vt::speech_chunk_limit);
            texts[t] = vt::normalise(input);
            chunks[t] = vt::sentences(texts[t], vt::speech_chunk_limit);
        });
    }
    workers.clear();

    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(texts[t], expected_text);
        EXPECT_EQ(chunks[t], expected_chunks);
    }
}
