#include "point/ocr.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <mutex>

namespace point::ocr {

namespace {

class Tesseract final : public TextRecognizer {
  public:
    std::vector<Word> recognise(const Pixels& pixels) override {
        std::lock_guard lock(m_mutex);
        std::vector<Word> out;
        if (pixels.width == 0 || pixels.height == 0)
            return out;
        if (!m_loaded) {
            m_loaded = true;
            m_ok = m_api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0;
            if (m_ok) {
                m_api.SetPageSegMode(tesseract::PSM_AUTO);
                // Only the words are used; no files of tesseract's own are written.
                m_api.SetVariable("debug_file", "/dev/null");
            }
        }
        if (!m_ok)
            return out;
        // Tesseract asks for ten threads in its parallel sections, and they spin while they wait: on a
        // busy machine that costs tens of times what one thread takes for a window. With dynamic
        // adjustment the runtime gives only the processors the load average leaves free.
        omp_set_dynamic(1);
        omp_set_num_threads(1);
        m_api.SetImage(pixels.rgb.data(), static_cast<int>(pixels.width), static_cast<int>(pixels.height), 3,
                       static_cast<int>(pixels.width) * 3);
        if (m_api.Recognize(nullptr) != 0) {
            m_api.Clear();
            return out;
        }
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        std::uint32_t line = 0;
        if (it) {
            do {
                if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
                    ++line;
                if (it->Empty(tesseract::RIL_WORD))
                    continue;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
                int l = 0, t = 0, r = 0, b = 0;
                if (!text || !*text.get() || !it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b))
                    continue;
                out.push_back({static_cast<std::uint32_t>(out.size() + 1), text.get(), line,
                               Rect{double(l), double(t), double(r - l), double(b - t)}});
                if (out.size() >= k_max_words)
                    break;
            } while (it->Next(tesseract::RIL_WORD));
        }
        m_api.Clear();
        return out;
    }

  private:
    std::mutex m_mutex;
    tesseract::TessBaseAPI m_api;
    bool m_loaded = false;
    bool m_ok = false;
};

} // namespace

std::shared_ptr<TextRecognizer> tesseract() {
    static auto engine = std::make_shared<Tesseract>();
    return engine;
}

} // namespace point::ocr
