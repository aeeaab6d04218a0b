// What each widget shows for a timeline entry, in each size it offers: texts already worded and colours
// already resolved for the appearance, so that drawing only places them. "Next up" comes in small and
// medium, "Due soon" in medium and large.
#pragma once

#include "phrases.h"
#include "timeline.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace widgets {

enum class Kind { NextUp, DueSoon };
enum class Size { Small, Medium, Large };

struct WidgetInfo {
    Kind kind;
    const char* id;          // "NextUp", "DueSoon"
    const char* name;        // "Next up"
    const char* description; // shown where the widgets are listed
    std::vector<Size> sizes; // the sizes the widget offers
};
const WidgetInfo& widget_info(Kind kind);
bool offers(Kind kind, Size size);

// Fixed sizes in points (pixels at scale 1).
struct Extent {
    int width;
    int height;
};
Extent extent(Size size);

const char* size_name(Size size);
std::optional<Size> size_from_name(std::string_view name);
std::optional<Kind> kind_from_name(std::string_view name);

// A section heading: a crimson dot, the text in upper case, and a trailing text on the right.
struct HeadingModel {
    std::string text; // already upper-cased
    std::optional<std::string> trailing;
    bool operator==(const HeadingModel&) const = default;
};

// A unit-code badge: the code in monospaced medium type in the unit's colour.
struct CodeModel {
    std::string unit;
    Rgba color;
    double size = 11;
    bool operator==(const CodeModel&) const = default;
};

// Shown instead of content when the feed is off or missing.
struct NoteModel {
    HeadingModel heading;
    std::string title;
    std::string body;
};

// "Next up" with no class ahead.
struct NoClassModel {
    HeadingModel heading;
    std::string message;
    std::optional<std::string> week;
};

// "Next up" with a class ahead or under way.
struct ClassModel {
    HeadingModel heading; // NEXT UP, or ON NOW once it has started
    CodeModel code;
    std::string title;
    std::string time_line; // the countdown, or "ends …" once started
    std::optional<std::string> where;
};

struct LaterRow {
    CodeModel code;
    std::string title;
    std::string starts; // local weekday and time
};

struct LaterModel {
    HeadingModel heading;
    std::vector<LaterRow> rows;
};

struct NextUpContent {
    std::variant<NoClassModel, ClassModel> main;
    std::optional<LaterModel> later; // medium size only, when classes follow the next one
};

using NextUpModel = std::variant<NoteModel, NextUpContent>;

struct DueRow {
    Rgba bar;
    std::string name;
    CodeModel code;
    std::optional<std::string> weight; // "· 20%"
    std::string when;                  // "Overdue", the countdown, or the weekday form
    Rgba when_color;                   // crimson under 48 hours (and overdue), else secondary
};

struct ClassRow {
    CodeModel code;
    std::string title;
    std::string when; // "On now" or the countdown to its start
};

struct DueContent {
    HeadingModel heading;
    std::optional<std::string> empty; // "Nothing due in the next three weeks" when no deadline is listed
    std::vector<DueRow> rows;
    std::optional<HeadingModel> next_heading; // large size only, when a class is ahead
    std::vector<ClassRow> classes;
};

using DueModel = std::variant<NoteModel, DueContent>;

NoteModel note_model(const char* heading, const Loaded& loaded);
NextUpModel next_up_model(const Entry& entry, Size size, Scheme scheme, const LocalTime& local);
DueModel due_model(const Entry& entry, Size size, Scheme scheme, const LocalTime& local);

} // namespace widgets
