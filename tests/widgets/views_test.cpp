/*
 * Checks the models that the two widgets draw from, without drawing anything. next_up_model and
 * due_model take an entry, a size, a scheme and a LocalTime, and return a variant: a note when the
 * reading is off or missing, otherwise the content. The tests open it with std::get, which throws
 * on the wrong alternative, so an unexpected note fails the test. Moving the entry's date over one
 * feed stands in for time passing. The last test covers which sizes each kind offers and how kinds
 * are named.
 */
#include "views.h"
#include "widgets/support.h"

#include <gtest/gtest.h>

using namespace widgets;
using namespace widgets::testing;
using namespace std::chrono_literals;

namespace {

const LocalTime& utc() {
    static const LocalTime local("en_US", "UTC");
    return local;
}

// Copies, so that a case never holds a reference into a model that has gone.
ClassModel main_class(const NextUpModel& model) {
    // Two variants are opened: the outer one holds a note or content, the inner one a class or the
    // no-class text. Use this only where a class is expected; otherwise std::get throws.
    return std::get<ClassModel>(std::get<NextUpContent>(model).main);
}

DueContent due_content(const DueModel& model) {
    return std::get<DueContent>(model);
}

} // namespace

TEST(WidgetNextUpView, CountsDownThenShowsTheEndThenMovesOn) {
    const Loaded loaded =
        feed({lesson("FINC3600", "Lecture", at("2026-03-09T10:00:00Z"), at("2026-03-09T11:00:00Z"), kMagenta,
                     "Room 101"),
              lesson("AMED3003", "Tutorial", at("2026-03-09T13:00:00Z"), at("2026-03-09T14:00:00Z"))});
    struct Case {
        const char* name;
        Instant date;
        std::string heading;
        std::string unit;
        std::string time_line;
    };
    // The same feed is read at three moments. At 09:20 the class is 40 minutes off, at exactly
    // 10:00 it counts as started, and at exactly 11:00 it is over, so the 13:00 class takes over
    // with 2 hours to go.
    const Case cases[] = {
        {"before it starts", at("2026-03-09T09:20:00Z"), "NEXT UP", "FINC3600", "in 40 min"},
        {"once it has started", at("2026-03-09T10:00:00Z"), "ON NOW", "FINC3600", "ends 11:00\u202FAM"},
        {"when it ends the next class takes its place", at("2026-03-09T11:00:00Z"), "NEXT UP", "AMED3003",
         "in 2 h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClassModel main =
            main_class(next_up_model(Entry{c.date, loaded}, Size::Small, Scheme::Light, utc()));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(main.heading, (HeadingModel{c.heading, std::nullopt}));
        EXPECT_EQ(main.code.unit, c.unit);
        EXPECT_EQ(main.time_line, c.time_line);
    }
    // The dark scheme must pick the second colour of the pair. Size 11 belongs to the main class;
    // rows in lists use 10.
    const ClassModel main = main_class(
        next_up_model(Entry{at("2026-03-09T09:20:00Z"), loaded}, Size::Small, Scheme::Dark, utc()));
    EXPECT_EQ(main.title, "Lecture");
    EXPECT_EQ(main.where, "Room 101");
    EXPECT_EQ(main.code, (CodeModel{"FINC3600", palette::hex("#EA86D9"), 11}));
}

TEST(WidgetNextUpView, TheLaterColumnShowsOnlyInTheMediumSize) {
    const Instant now = at("2026-03-09T09:00:00Z");
    struct Case {
        const char* name;
        Loaded loaded;
        Size size;
        std::vector<std::string> later; // empty: no later column
    };
    // The column needs both the medium size and at least one class after the next. Even with a
    // week given, a single class brings no column. A later row shows weekday and time: Monday
    // 09:00 plus 26 h is Tuesday 11:00.
    const Case cases[] = {
        {"medium with only the next class: no later column",
         feed({lesson("A", "Lecture", now + 1h, now + 2h)}, {}, "Week 3 of 13"),
         Size::Medium,
         {}},
        {"medium with classes after it",
         feed({lesson("A", "Lecture", now + 1h, now + 2h),
               lesson("B", "Tutorial", now + 26h, now + 27h, kOlive)},
              {}, "Week 3 of 13"),
         Size::Medium,
         {"B Tutorial Tue 11:00\u202FAM"}},
        {"small never has a later column",
         feed({lesson("A", "Lecture", now + 1h, now + 2h), lesson("B", "Tutorial", now + 26h, now + 27h)}),
         Size::Small,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is kept in a named variable because content refers into it; taking the
        // reference from the returned temporary would leave it dangling.
        auto model = next_up_model(Entry{now, c.loaded}, c.size, Scheme::Light, utc());
        const auto& content = std::get<NextUpContent>(model);
        if (c.later.empty()) {
            EXPECT_FALSE(content.later);
            continue;
        }
        ASSERT_TRUE(content.later);
        // The week is fixed here and the colour of the first row below, so a new case with a later
        // column must use Week 3 of 13 and put a class in kOlive first.
        EXPECT_EQ(content.later->heading, (HeadingModel{"LATER", "Week 3 of 13"}));
        std::vector<std::string> rows;
        for (const LaterRow& row : content.later->rows) {
            rows.push_back(row.code.unit + " " + row.title + " " + row.starts);
            EXPECT_EQ(row.code.size, 10);
        }
        EXPECT_EQ(rows, c.later);
        EXPECT_EQ(content.later->rows[0].code.color, palette::hex("#4D7812"));
    }
}

TEST(WidgetNextUpView, NoClassAheadSaysSoWithTheWeek) {
    const Instant now = at("2026-03-09T18:00:00Z");
    // The only class ended two hours ago. With no later column to carry the week, the no-class
    // model holds it, even in the medium size.
    auto model =
        next_up_model(Entry{now, feed({lesson("A", "Lecture", now - 3h, now - 2h)}, {}, "Week 10 of 13")},
                      Size::Medium, Scheme::Light, utc());
    const auto& content = std::get<NextUpContent>(model);
    const auto& none = std::get<NoClassModel>(content.main);
    EXPECT_EQ(none.heading.text, "NEXT UP");
    EXPECT_EQ(none.message, "No class this week");
    EXPECT_EQ(none.week, "Week 10 of 13");
    EXPECT_FALSE(content.later);
}

TEST(WidgetNextUpView, ACodeWithoutAColourPairIsSecondary) {
    const Instant now = at("2026-03-09T09:00:00Z");
    // Both schemes are tried because the fallback is itself scheme-dependent; a single fixed grey
    // would fail one of them if the two differ.
    for (Scheme scheme : {Scheme::Light, Scheme::Dark}) {
        const ClassModel main = main_class(next_up_model(
            Entry{now, feed({lesson("A", "L", now + 1h, now + 2h)})}, Size::Small, scheme, utc()));
        EXPECT_EQ(main.code.color, palette::secondary(scheme));
    }
}

TEST(WidgetDueView, RowsPerSizeAndTheNextUpSection) {
    const Instant now = at("2026-03-09T09:00:00Z");
    // Seven deadlines and five classes exceed every limit, so the row counts below come from the
    // size and not from the data.
    std::vector<DueItem> due;
    for (int i = 1; i <= 7; ++i)
        due.push_back(deadline("FINC3600", "Task " + std::to_string(i), now + std::chrono::hours{24 * i}));
    std::vector<ClassItem> classes;
    for (int i = 1; i <= 5; ++i)
        classes.push_back(lesson("AMED3003", "Class " + std::to_string(i), now + std::chrono::hours{2 * i},
                                 now + std::chrono::hours{2 * i + 1}));
    struct Case {
        const char* name;
        Loaded loaded;
        Size size;
        std::size_t rows;
        std::vector<std::string> classes; // empty: no NEXT UP section
    };
    // Medium shows three deadlines and leaves classes out even when the feed has them. Large shows
    // five, and up to three classes counted from the next one, so Class 1 is included and Class 4
    // is not.
    const Case cases[] = {
        {"medium: three rows", feed(classes, due), Size::Medium, 3, {}},
        {"large: five rows and three classes",
         feed(classes, due, "Week 2 of 13"),
         Size::Large,
         5,
         {"Class 1 in 2 h", "Class 2 in 4 h", "Class 3 in 6 h"}},
        {"large without a class ahead: no section", feed({}, due), Size::Large, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = due_content(due_model(Entry{now, c.loaded}, c.size, Scheme::Light, utc()));
        EXPECT_EQ(content.rows.size(), c.rows);
        // This is the optional text shown in place of rows, not a test for emptiness; it is absent
        // as long as there are deadlines.
        EXPECT_FALSE(content.empty);
        std::vector<std::string> rows;
        for (const ClassRow& row : content.classes)
            rows.push_back(row.title + " " + row.when);
        EXPECT_EQ(rows, c.classes);
        // The heading and the class rows come and go together, so a heading never stands over an
        // empty section.
        EXPECT_EQ(content.next_heading.has_value(), !c.classes.empty());
        if (content.next_heading) {
            EXPECT_EQ(*content.next_heading, (HeadingModel{"NEXT UP", "Week 2 of 13"}));
        }
    }
}

TEST(WidgetDueView, AClassUnderWayIsOnNow) {
    const Instant now = at("2026-03-09T09:00:00Z");
    const auto content =
        due_content(due_model(Entry{now, feed({lesson("A", "Lecture", now - 10min, now + 50min)})},
                              Size::Large, Scheme::Light, utc()));
    ASSERT_EQ(content.classes.size(), 1u);
    // A row uses the phrase as written, while the next-up widget puts it in capitals as its
    // heading.
    EXPECT_EQ(content.classes[0].when, "On now");
    EXPECT_EQ(content.classes[0].code.color, palette::secondary(Scheme::Light));
    // The text for an empty deadline list appears although a class row is present: the two
    // sections are decided separately.
    EXPECT_EQ(content.empty, "Nothing due in the next three weeks");
}

TEST(WidgetDueView, TheDueTextAndItsColour) {
    const Instant now = at("2026-03-09T09:00:00Z");
    const Rgba crimson = palette::crimson();
    const Rgba secondary = palette::secondary(Scheme::Light);
    struct Case {
        const char* name;
        Instant due;
        Instant date;
        std::optional<std::string> when; // none: the deadline is no longer listed
        Rgba color;
    };
    // Two limits are tested from both sides. A deadline reads Overdue until 12 hours after it was
    // due: 30 min plus 11 h 29 min is 11 h 59 min and stays, one minute more removes it. Crimson
    // applies below 48 hours and ends at exactly 48. The wording follows its own limit, so 47
    // hours ahead is crimson but already shows a weekday.
    const Case cases[] = {
        {"due 30 minutes ago", now - 30min, now, "Overdue", crimson},
        {"still overdue 11 h 29 min later", now - 30min, now + 11h + 29min, "Overdue", crimson},
        {"gone 11 h 30 min later", now - 30min, now + 11h + 30min, std::nullopt, crimson},
        {"due in 5 hours", now + 5h, now, "in 5 h", crimson},
        {"due in 47 hours", now + 47h, now, "Wed 8:00\u202FAM", crimson},
        {"due in exactly 48 hours", now + 48h, now, "Wed 9:00\u202FAM", secondary},
        {"due in 49 hours", now + 49h, now, "Wed 10:00\u202FAM", secondary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = due_content(due_model(Entry{c.date, feed({}, {deadline("A", "Essay", c.due)})},
                                                   Size::Medium, Scheme::Light, utc()));
        // An expired deadline leaves no row to read a colour from, so the colour given in that
        // case is not compared. The text for an empty list must appear instead.
        if (!c.when) {
            EXPECT_TRUE(content.rows.empty());
            EXPECT_TRUE(content.empty);
            continue;
        }
        ASSERT_EQ(content.rows.size(), 1u);
        EXPECT_EQ(content.rows[0].when, *c.when);
        EXPECT_EQ(content.rows[0].when_color, c.color);
    }
}

TEST(WidgetDueView, WeightCardsAndColours) {
    const Instant now = at("2026-03-09T09:00:00Z");
    struct Case {
        const char* name;
        Loaded loaded;
        std::optional<std::string> trailing;
        std::optional<std::string> weight;
        Rgba bar;
    };
    // A count of 0 gives no trailing text, the same as no count at all. The weight is likewise
    // left out when it is not known, rather than shown as 0%. The dark scheme takes the second
    // colour of kOlive.
    const Case cases[] = {
        {"no weight, no cards, no colour", feed({}, {deadline("A", "Essay", now + 5h)}), std::nullopt,
         std::nullopt, palette::secondary(Scheme::Dark)},
        {"weight 12.5 and one card",
         feed({}, {deadline("A", "Essay", now + 5h, 12.5, kOlive)}, std::nullopt, 1), "1 card due",
         "\u00B7 13%", palette::hex("#A0DF49")},
        {"no cards due", feed({}, {deadline("A", "Essay", now + 5h, 20)}, std::nullopt, 0), std::nullopt,
         "\u00B7 20%", palette::secondary(Scheme::Dark)},
        {"seven cards", feed({}, {deadline("A", "Essay", now + 5h)}, std::nullopt, 7), "7 cards due",
         std::nullopt, palette::secondary(Scheme::Dark)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = due_content(due_model(Entry{now, c.loaded}, Size::Medium, Scheme::Dark, utc()));
        EXPECT_EQ(content.heading, (HeadingModel{"DUE SOON", c.trailing}));
        ASSERT_EQ(content.rows.size(), 1u);
        EXPECT_EQ(content.rows[0].weight, c.weight);
        EXPECT_EQ(content.rows[0].bar, c.bar);
        // The bar and the unit code must share one colour, with or without a pair.
        EXPECT_EQ(content.rows[0].code.color, c.bar);
        EXPECT_EQ(content.rows[0].code.size, 10);
    }
}

TEST(WidgetNotes, OffAndMissingShowTheirNotesInBothWidgets) {
    const Instant now = at("2026-03-09T09:00:00Z");
    struct Case {
        const char* name;
        Loaded loaded;
        std::string title;
        std::string body;
    };
    const Case cases[] = {
        {"off", Off{}, "Widgets are off", "Turn them on in Tuvora, Settings, General."},
        {"missing", Missing{}, "Open Tuvora", "Your classes and deadlines appear here after it syncs."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These are the sizes this widget offers; the loop further down does the same for the
        // other one. The note has to be alike in both.
        for (Size size : {Size::Small, Size::Medium}) {
            const auto note =
                std::get<NoteModel>(next_up_model(Entry{now, c.loaded}, size, Scheme::Light, utc()));
            EXPECT_EQ(note.heading, (HeadingModel{"NEXT UP", std::nullopt}));
            EXPECT_EQ(note.title, c.title);
            EXPECT_EQ(note.body, c.body);
        }
        for (Size size : {Size::Medium, Size::Large}) {
            const auto note =
                std::get<NoteModel>(due_model(Entry{now, c.loaded}, size, Scheme::Light, utc()));
            EXPECT_EQ(note.heading, (HeadingModel{"DUE SOON", std::nullopt}));
            EXPECT_EQ(note.title, c.title);
            EXPECT_EQ(note.body, c.body);
        }
    }
    // Given a full feed the note shows the missing texts; the views never use it that way.
    NoteModel note = note_model("Next up", feed({}));
    EXPECT_EQ(note.title, "Open Tuvora");
}

TEST(WidgetKinds, KindsOfferTheirSizes) {
    struct Case {
        Kind kind;
        Size size;
        bool offered;
    };
    // The full grid of kinds and sizes. Medium is the one size they share; small belongs to NextUp
    // and large to DueSoon.
    const Case cases[] = {
        {Kind::NextUp, Size::Small, true},   {Kind::NextUp, Size::Medium, true},
        {Kind::NextUp, Size::Large, false},  {Kind::DueSoon, Size::Small, false},
        {Kind::DueSoon, Size::Medium, true}, {Kind::DueSoon, Size::Large, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(widget_info(c.kind).id) + " " + size_name(c.size));
        EXPECT_EQ(offers(c.kind, c.size), c.offered);
    }
    // The names are C strings, so STREQ compares their text where EQ would compare pointers.
    EXPECT_STREQ(widget_info(Kind::NextUp).name, "Next up");
    EXPECT_STREQ(widget_info(Kind::DueSoon).name, "Due soon");
    // The lookup takes the name without a space, unlike the display name Due soon. An unknown name
    // gives no value instead of falling back to a kind.
    EXPECT_EQ(kind_from_name("DueSoon"), Kind::DueSoon);
    EXPECT_EQ(kind_from_name("Later"), std::nullopt);
}
