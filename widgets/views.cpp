/*
 * Builds the finished content of each widget from one timeline entry. next_up_model and due_model
 * first check for a feed and fall back to note_model without one; otherwise they take the classes
 * and deadlines from the timeline functions, word them through phrase and colour them through
 * palette. The size decides how many rows and which extra sections are added. The small lookups
 * around them describe the widgets and translate between names and enum values.
 */
#include "views.h"

namespace widgets {

namespace {

// Only the heading text is upper-cased; the trailing text, such as the week or the card count,
// keeps its case.
HeadingModel heading(std::string_view text, std::optional<std::string> trailing = std::nullopt) {
    return HeadingModel{phrase::upper(text), std::move(trailing)};
}

CodeModel code(const std::string& unit, const std::optional<UnitColor>& color, Scheme scheme, double size) {
    return CodeModel{unit, palette::unit(color, scheme), size};
}

// 48 hours: deadlines nearer than this are drawn in crimson.
constexpr std::chrono::seconds kUrgent{172800};

} // namespace

// The descriptions are static, so the returned reference stays valid after the call. Any kind
// other than NextUp gets the Due soon description.
const WidgetInfo& widget_info(Kind kind) {
    static const WidgetInfo next_up{Kind::NextUp,
                                    "NextUp",
                                    "Next up",
                                    "Your next class, counting down, with its room.",
                                    {Size::Small, Size::Medium}};
    static const WidgetInfo due_soon{Kind::DueSoon,
                                     "DueSoon",
                                     "Due soon",
                                     "What is due in the next three weeks, and the cards due today.",
                                     {Size::Medium, Size::Large}};
    return kind == Kind::NextUp ? next_up : due_soon;
}

bool offers(Kind kind, Size size) {
    for (Size s : widget_info(kind).sizes)
        if (s == size)
            return true;
    return false;
}

Extent extent(Size size) {
    switch (size) {
    case Size::Small:
        return {170, 170};
    case Size::Medium:
        return {364, 170};
    case Size::Large:
        return {364, 382};
    }
    // Reached only by a value outside the enum, which is treated as small; size_name does the
    // same.
    return {170, 170};
}

const char* size_name(Size size) {
    switch (size) {
    case Size::Small:
        return "small";
    case Size::Medium:
        return "medium";
    case Size::Large:
        return "large";
    }
    return "small";
}

// Compares against size_name, so both directions share one set of names. The match is exact:
// "Small" gives none.
std::optional<Size> size_from_name(std::string_view name) {
    for (Size s : {Size::Small, Size::Medium, Size::Large})
        if (name == size_name(s))
            return s;
    return std::nullopt;
}

// Accepts the widget's id or its lower-case hyphenated form; any other spelling gives none.
std::optional<Kind> kind_from_name(std::string_view name) {
    if (name == "NextUp" || name == "next-up")
        return Kind::NextUp;
    if (name == "DueSoon" || name == "due-soon")
        return Kind::DueSoon;
    return std::nullopt;
}

// Every state but Off gets the "Open Tuvora" text, so callers must first make sure that there is
// no feed.
NoteModel note_model(const char* heading_text, const Loaded& loaded) {
    if (std::holds_alternative<Off>(loaded))
        return NoteModel{heading(heading_text), "Widgets are off",
                         "Turn them on in Tuvora, Settings, General."};
    return NoteModel{heading(heading_text), "Open Tuvora",
                     "Your classes and deadlines appear here after it syncs."};
}

NextUpModel next_up_model(const Entry& entry, Size size, Scheme scheme, const LocalTime& local) {
    if (!feed_of(entry.loaded))
        return note_model("Next up", entry.loaded);

    NextUpContent content;
    auto next = next_class(entry);
    if (!next) {
        content.main = NoClassModel{heading("Next up"), "No class this week", week(entry)};
    } else {
        // A class starting exactly at the entry's date is already on. next_class has left out
        // ended classes, so a started one is still under way, and the time line switches from
        // counting down to its start to naming its end.
        bool started = next->start <= entry.date;
        ClassModel main;
        main.heading = heading(started ? "On now" : "Next up");
        main.code = code(next->unit, next->color, scheme, 11);
        main.title = next->title;
        main.time_line =
            started ? phrase::ends(next->end, local) : phrase::until(next->start, entry.date, local);
        main.where = next->where;
        content.main = std::move(main);
    }

    // The week is the trailing text of this column's heading, so it is absent when no later class
    // follows. With no class at all, NoClassModel carries it instead.
    if (size == Size::Medium) {
        auto later = later_classes(entry);
        if (!later.empty()) {
            LaterModel column{heading("Later", week(entry)), {}};
            for (const ClassItem& item : later)
                column.rows.push_back(LaterRow{code(item.unit, item.color, scheme, 10), item.title,
                                               local.weekday_time(item.start)});
            content.later = std::move(column);
        }
    }
    return content;
}

DueModel due_model(const Entry& entry, Size size, Scheme scheme, const LocalTime& local) {
    const Feed* feed = feed_of(entry.loaded);
    if (!feed)
        return note_model("Due soon", entry.loaded);

    DueContent content;
    // cards_due gives none for a count of 0, which leaves the heading without trailing text.
    content.heading = heading("Due soon", phrase::cards_due(feed->cards));

    auto due = due_items(entry);
    if (due.empty())
        content.empty = "Nothing due in the next three weeks";
    // The limit applies after due_items has dropped old deadlines, and rows keep the feed's order:
    // with seven still listed, large shows the first five and medium the first three.
    std::size_t limit = size == Size::Large ? 5 : 3;
    for (std::size_t i = 0; i < due.size() && i < limit; ++i) {
        const DueItem& d = due[i];
        DueRow row;
        row.bar = palette::unit(d.color, scheme);
        row.name = d.name;
        row.code = code(d.unit, d.color, scheme, 10);
        if (d.weight)
            row.weight = phrase::weight(*d.weight);
        // Overdue rows last until due_items drops them after 12 hours. A deadline due exactly at
        // the entry's date is not overdue yet: it takes the other branch and, with no time left,
        // is crimson as well.
        if (d.due < entry.date) {
            row.when = "Overdue";
            row.when_color = palette::crimson();
        } else {
            row.when = phrase::until(d.due, entry.date, local);
            // The limit is strict: 47 h 59 min ahead is crimson, exactly 48 h is secondary.
            row.when_color = d.due - entry.date < kUrgent ? palette::crimson() : palette::secondary(scheme);
        }
        content.rows.push_back(std::move(row));
    }

    // This section does not depend on the deadlines, so a large widget with nothing due still
    // lists its classes.
    if (size == Size::Large) {
        if (auto next = next_class(entry)) {
            content.next_heading = heading("Next up", week(entry));
            std::vector<ClassItem> classes{*next};
            // later_classes leaves out the next class, so putting that one in front repeats
            // nothing. It returns a fresh vector, so its items can be moved from.
            for (ClassItem& item : later_classes(entry))
                classes.push_back(std::move(item));
            // The list can hold four classes, the next one and three later, but only the first
            // three are shown.
            for (std::size_t i = 0; i < classes.size() && i < 3; ++i) {
                const ClassItem& c = classes[i];
                // Only a class that has begun reads "On now"; the others count down from the
                // entry's date.
                content.classes.push_back(ClassRow{code(c.unit, c.color, scheme, 10), c.title,
                                                   c.start <= entry.date
                                                       ? std::string("On now")
                                                       : phrase::until(c.start, entry.date, local)});
            }
        }
    }
    return content;
}

} // namespace widgets
