// Sanitising one office-preview page of about 1 MB: parsing, the page's style sheets, the body
// attributes and the kept body, with pictures inlined from a folder of attachments.
#include "quicklook/css.h"
#include "quicklook/html.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A page shaped like a Quick Look deck preview: a head with a large style sheet, then slides of
// absolutely placed text boxes and pictures, each carrying inline styles with unitless lengths.
std::string office_page(std::size_t target) {
    std::string css;
    for (int i = 0; i < 400; ++i)
        css += fmt::format(
            ".s{0}{{position:absolute;left:{1};top:{2};width:{3};height:40;font-family:'Helvetica "
            "Neue';font-size:{4}}}\n",
            i, i % 97, i % 61, 200 + i % 300, 12 + i % 20);
    css += "div.slide{width:1024;height:768}\n@media print{div.slide{margin:0}}\n";

    std::string page =
        "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=utf-8\"><meta name=\"viewport\" content=\"width=1024\"><title>Lecture 3</title>"
        "<style>" +
        css + "</style></head><body style=\"margin:0;background:white\">\n";
    for (int slide = 0; page.size() < target; ++slide) {
        page += fmt::format(
            "<div class=\"slide\" id=\"slide{}\" style=\"width:1024;height:768;position:relative\">", slide);
        page +=
            fmt::format("<img src=\"Attachment{}.png\" style=\"position:absolute;left:20;top:20;width:120;"
                        "height:60\" alt=\"logo\">",
                        1 + slide % 3);
        for (int box = 0; box < 12; ++box) {
            page += fmt::format(
                "<div class=\"s{} box\" style=\"position:absolute;left:{};top:{};width:400;height:50;"
                "border:1 solid #ccc\"><p style=\"margin:0 0 4 0;font: bold 18/22 Georgia\"><span "
                "style=\"color:#333;letter-spacing:0.5;font-family:Calibri\" title=\"Box {}\">Point {} &amp; "
                "its notes: the quick brown fox jumps over the lazy dog, again &lt;and&gt; again.</span></p>"
                "<a href=\"#slide{}\">next</a></div>\n",
                box, 60 + box * 7, 100 + box * 50, box, box, slide + 1);
        }
        page += "<!-- slide notes --></div>\n";
    }
    page += "</body></html>";
    return page;
}

struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tuvora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
        for (int i = 1; i <= 3; ++i) {
            std::ofstream out(path / fmt::format("Attachment{}.png", i), std::ios::binary);
            out << std::string(4096 * i, static_cast<char>(i));
        }
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void SanitiseOfficePage(benchmark::State& state) {
    const Folder folder;
    const quicklook::DirAttachments attachments(folder.path);
    const std::string page = office_page(1'000'000);
    state.SetLabel(fmt::format("{} bytes", page.size()));
    for (auto _ : state) {
        quicklook::Inliner inliner(attachments, 50'331'648);
        quicklook::Parsed parsed = quicklook::parse(page, attachments);
        std::string css = quicklook::cleaned_styles(parsed.styles, inliner);
        std::string body_attrs = quicklook::attrs_html("body", parsed.body_attrs, inliner);
        std::string body = quicklook::emit(parsed.body, inliner);
        benchmark::DoNotOptimize(css);
        benchmark::DoNotOptimize(body_attrs);
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(SanitiseOfficePage)->Unit(benchmark::kMillisecond);

} // namespace
