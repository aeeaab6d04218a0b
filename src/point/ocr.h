// Text recognition with tesseract's English model. Loading the model costs more than recognising a
// window, so one engine is loaded on first use and kept, and calls take turns on it.
#pragma once

#include "point/capture.h"

#include <memory>

namespace point::ocr {

std::shared_ptr<TextRecognizer> tesseract();

} // namespace point::ocr
