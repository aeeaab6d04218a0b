#include "point/ocr.h"

#include "log.h"
#include "util/library.h"

#include <tesseract/capi.h>
#include <tesseract/version.h>

#include <omp.h>

#include <mutex>

namespace point::ocr {

namespace {

#define TUVORA_TESSERACT_FUNCTIONS(F)                                                                        \
    F(TessBaseAPICreate) F(TessBaseAPIDelete) F(TessBaseAPIInit2) F(TessBaseAPISetPageSegMode)                \
    F(TessBaseAPISetVariable) F(TessBaseAPISetImage) F(TessBaseAPIRecognize) F(TessBaseAPIGetIterator)        \
    F(TessBaseAPIClear) F(TessResultIteratorGetPageIteratorConst) F(TessResultIteratorGetUTF8Text)            \
    F(TessResultIteratorNext) F(TessResultIteratorDelete) F(TessPageIteratorIsAtBeginningOf)                 \
    F(TessPageIteratorBoundingBox) F(TessDeleteText) F(omp_set_dynamic) F(omp_set_num_threads)

// tesseract's C interface, opened when text is first read. The OpenMP functions are those of the
// runtime tesseract loads, which is the one whose threads they tune.
struct Api {
    TUVORA_TESSERACT_FUNCTIONS(TUVORA_LIBRARY_FUNCTION)
};

util::Result<Api> open_tesseract() {
    using util::library::Library;
    Api api;
    TRY_VOID(util::library::fill(api, {util::library::soname("tesseract", TESSERACT_MAJOR_VERSION)},
                                 [](Library& library, Api& table) { TUVORA_TESSERACT_FUNCTIONS(TUVORA_LIBRARY_BIND) }));
    return api;
}

class Tesseract final : public TextRecognizer {
  public:
    ~Tesseract() override {
        if (m_handle)
            m_tess->TessBaseAPIDelete(m_handle);
    }

    std::vector<Word> recognise(const Pixels& pixels) override {
        std::lock_guard lock(m_mutex);
        std::vector<Word> out;
        if (pixels.width == 0 || pixels.height == 0)
            return out;
        if (!m_loaded) {
            m_loaded = true;
            m_ok = load();
        }
        if (!m_ok)
            return out;
        const Api& tess = *m_tess;
        // Tesseract asks for ten threads in its parallel sections, and they spin while they wait: on a
        // busy machine that costs tens of times what one thread takes for a window. With dynamic
        // adjustment the runtime gives only the processors the load average leaves free.
        tess.omp_set_dynamic(1);
        tess.omp_set_num_threads(1);
        tess.TessBaseAPISetImage(m_handle, pixels.rgb.data(), static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                                 3, static_cast<int>(pixels.width) * 3);
        if (tess.TessBaseAPIRecognize(m_handle, nullptr) != 0) {
            tess.TessBaseAPIClear(m_handle);
            return out;
        }
        TessResultIterator* it = tess.TessBaseAPIGetIterator(m_handle);
        std::uint32_t line = 0;
        if (it) {
            const TessPageIterator* page = tess.TessResultIteratorGetPageIteratorConst(it);
            do {
                if (tess.TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_TEXTLINE))
                    ++line;
                // An empty place (a picture, the end) has no word text.
                std::unique_ptr<char, void (*)(const char*)> text(tess.TessResultIteratorGetUTF8Text(it, tesseract::RIL_WORD),
                                                                   tess.TessDeleteText);
                int l = 0, t = 0, r = 0, b = 0;
                if (!text || !*text.get() || !tess.TessPageIteratorBoundingBox(page, tesseract::RIL_WORD, &l, &t, &r, &b))
                    continue;
                out.push_back({static_cast<std::uint32_t>(out.size() + 1), text.get(), line,
                               Rect{double(l), double(t), double(r - l), double(b - t)}});
                if (out.size() >= k_max_words)
                    break;
            } while (tess.TessResultIteratorNext(it, tesseract::RIL_WORD));
            tess.TessResultIteratorDelete(it);
        }
        tess.TessBaseAPIClear(m_handle);
        return out;
    }

  private:
    bool load() {
        static util::library::Lazy<Api> library(open_tesseract);
        auto api = library.get();
        if (!api.ok()) {
            tlog::warn("point", "text reading could not be loaded: {}", api.error());
            return false;
        }
        m_tess = *api;
        m_handle = m_tess->TessBaseAPICreate();
        if (m_tess->TessBaseAPIInit2(m_handle, nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
            return false;
        m_tess->TessBaseAPISetPageSegMode(m_handle, tesseract::PSM_AUTO);
        // Only the words are used; no files of tesseract's own are written.
        m_tess->TessBaseAPISetVariable(m_handle, "debug_file", "/dev/null");
        return true;
    }

    std::mutex m_mutex;
    const Api* m_tess = nullptr;
    TessBaseAPI* m_handle = nullptr;
    bool m_loaded = false;
    bool m_ok = false;
};

} // namespace

std::shared_ptr<TextRecognizer> tesseract() {
    static auto engine = std::make_shared<Tesseract>();
    return engine;
}

} // namespace point::ocr
