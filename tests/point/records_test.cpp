/*
 * Checks how the point records are written as JSON, how they read back, and which message a
 * malformed input gives. Tables of named rows drive most of the tests, and SCOPED_TRACE puts the
 * row's name into a failure. For round trips, round_trip writes the record while the table is
 * built and stores a closure that reads text back later. For bad input, read_error turns the
 * outcome into a plain string, so success and failure compare alike. The last two tests leave JSON
 * aside and check the filter for drawable marks and the mapping from image pixels to screen
 * points.
 */
#include "point/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace point;
using Json = nlohmann::json;

namespace {

// A written record, its expected compact text, and a check that reading that text gives the record back.
struct RoundTrip {
    std::string name;
    std::string written;
    std::string expected;
    // Hides the record's type behind a string result, so that one array can hold rows for
    // rectangles, captures and the rest.
    std::function<std::string(const std::string&)> read_back;
};

// T needs to_json, a static from_json and ==. The closure captures its own copy of the value,
// because it runs after this function has returned and the parameter is gone.
template <typename T> RoundTrip round_trip(std::string name, T value, std::string expected) {
    std::string written = compact(value.to_json());
    return {std::move(name), std::move(written), std::move(expected), [value](const std::string& text) {
                auto r = T::from_json(Json::parse(text));
                // The reader's message goes into the result, so a failed row prints why the text
                // was refused rather than just that it was.
                if (!r.ok())
                    return "error: " + r.error();
                // Both outcomes are spelled as std::string because a lambda without a declared
                // return type must deduce the same type from each return, and the error branch
                // above yields a string.
                return r.value() == value ? std::string("same") : std::string("a different record");
            }};
}

// The input must be well-formed JSON, as parse throws on a syntax error before the record's reader
// is reached. If a bad record is accepted, the placeholder in brackets matches no expected
// message, so the row fails.
template <typename T> std::string read_error(const std::string& text) {
    auto r = T::from_json(Json::parse(text));
    return r.ok() ? std::string("(read fine)") : r.error();
}

// Fills both optional texts and includes one anchor without a box and one with it, so a single row
// covers both ways of writing an anchor inside a list.
PointCapture full_capture() {
    PointCapture c;
    c.image = "/9j/4AAQ";
    c.close_up = "/9j/2wBD";
    c.frame = Frame{Rect{100, 50.5, 800, 600}, Size{1600, 1200}};
    c.words = {Word{1, "Photosynthesis", 1, Rect{10, 20, 140, 18}},
               Word{2, "needs", 3, Rect{10, 60, 50, 18}}};
    c.anchors = {Anchor{1, 75, 29, "end", std::nullopt},
                 Anchor{2, 30.25, 70, "circled", Rect{5, 55, 60, 30}}};
    c.app = "Firefox";
    return c;
}

} // namespace

TEST(PointRecords, WriteCompactJsonInFieldOrderAndReadItBack) {
    // Leaves the close-up, the application and both lists unset. The capture then writes null for
    // the first two and [] for the lists, unlike an anchor, which omits a missing box altogether.
    PointCapture bare;
    bare.image = "";
    bare.frame = Frame{Rect{0, 0, 10, 10}, Size{20, 20}};

    MarkGeom arrow{"arrow", Rect{1, 2, 3, 4}, Pointer{0, 0}, Pointer{5.5, 6}, "look here"};

    // Rows compare exact text, so key order and number form both count. Coordinates are floating
    // point and 10 is written as 10.0, while ids, lines and image sizes are integers without a
    // point. 4294967295 is the largest value a 32-bit unsigned size can hold. Neighbouring raw
    // strings join into one, so the line breaks in the table are not part of the JSON.
    const RoundTrip cases[] = {
        round_trip("rect", Rect{10, 20, 30, 40}, R"({"x":10.0,"y":20.0,"w":30.0,"h":40.0})"),
        round_trip("fractional rect", Rect{-1.5, 0.25, 3, 4}, R"({"x":-1.5,"y":0.25,"w":3.0,"h":4.0})"),
        round_trip("size", Size{4294967295u, 0}, R"({"w":4294967295,"h":0})"),
        round_trip("frame", Frame{Rect{100, 50, 800, 600}, Size{1600, 1200}},
                   R"({"window":{"x":100.0,"y":50.0,"w":800.0,"h":600.0},"image":{"w":1600,"h":1200}})"),
        round_trip("word", Word{3, "café", 7, Rect{1, 2, 3, 4}},
                   R"({"id":3,"text":"café","line":7,"box":{"x":1.0,"y":2.0,"w":3.0,"h":4.0}})"),
        round_trip("anchor without a box leaves the key out", Anchor{1, 75, 29, "end", std::nullopt},
                   R"({"id":1,"x":75.0,"y":29.0,"said":"end"})"),
        round_trip(
            "circled anchor with its box", Anchor{2, 30.25, 70, "circled", Rect{5, 55, 60, 30}},
            R"({"id":2,"x":30.25,"y":70.0,"said":"circled","box":{"x":5.0,"y":55.0,"w":60.0,"h":30.0}})"),
        round_trip(
            "capture with everything", full_capture(),
            R"({"image":"/9j/4AAQ","closeUp":"/9j/2wBD",)"
            R"("frame":{"window":{"x":100.0,"y":50.5,"w":800.0,"h":600.0},"image":{"w":1600,"h":1200}},)"
            R"("words":[{"id":1,"text":"Photosynthesis","line":1,"box":{"x":10.0,"y":20.0,"w":140.0,"h":18.0}},)"
            R"({"id":2,"text":"needs","line":3,"box":{"x":10.0,"y":60.0,"w":50.0,"h":18.0}}],)"
            R"("anchors":[{"id":1,"x":75.0,"y":29.0,"said":"end"},)"
            R"({"id":2,"x":30.25,"y":70.0,"said":"circled","box":{"x":5.0,"y":55.0,"w":60.0,"h":30.0}}],)"
            R"("app":"Firefox"})"),
        round_trip("capture without close-up or application keeps both keys as null", bare,
                   R"({"image":"","closeUp":null,"frame":{"window":{"x":0.0,"y":0.0,"w":10.0,"h":10.0},)"
                   R"("image":{"w":20,"h":20}},"words":[],"anchors":[],"app":null})"),
        round_trip("pointer", Pointer{12.5, -3}, R"({"x":12.5,"y":-3.0})"),
        round_trip("mark with everything", arrow,
                   R"({"kind":"arrow","rect":{"x":1.0,"y":2.0,"w":3.0,"h":4.0},"from":{"x":0.0,"y":0.0},)"
                   R"("to":{"x":5.5,"y":6.0},"text":"look here"})"),
        round_trip(
            "mark without arrow or text", MarkGeom{"box", Rect{0, 0, 10, 10}, {}, {}, {}},
            R"({"kind":"box","rect":{"x":0.0,"y":0.0,"w":10.0,"h":10.0},"from":null,"to":null,"text":null})"),
        round_trip("hold start", HoldStart{640, 360.5, "ask"}, R"({"x":640.0,"y":360.5,"action":"ask"})"),
        round_trip("status", PointStatus{true, false, "opt+cmd"},
                   R"({"enabled":true,"screen":false,"chord":"opt+cmd"})"),
        round_trip("status without a chord", PointStatus{false, true, ""},
                   R"({"enabled":false,"screen":true,"chord":""})"),
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, c.expected);
        // Reads the expected text, not the written one, so a fault in writing cannot hide one in
        // reading or be cancelled out by it.
        EXPECT_EQ(c.read_back(c.expected), "same");
    }
}

// JSON has no form for NaN or infinity. The reader does not take null for a number, as the "rect
// with a null element" row below shows, so null marks the value as lost rather than standing for
// some number.
TEST(PointRecords, NonFiniteNumbersAreWrittenAsNull) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(compact(Rect{nan, inf, -inf, 1}.to_json()), R"({"x":null,"y":null,"w":null,"h":1.0})");
    EXPECT_EQ(compact(HoldStart{nan, 2, "ask"}.to_json()), R"({"x":null,"y":2.0,"action":"ask"})");
    // Looks at the JSON value before it becomes text: nlohmann's dump writes a non-finite number
    // as null by itself, so the text alone would not show that to_json already stored null. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_TRUE((Rect{nan, 0, 0, 0}.to_json()["x"].is_null()));
}

TEST(PointRecords, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
    PointCapture c;
    // A lone 0xE9 opens a three-byte sequence in UTF-8 but nothing follows it, so the text is
    // invalid. By default nlohmann's dump throws on such a string.
    c.app = std::string("Caf\xe9");
    // EF BF BD is the UTF-8 form of U+FFFD, which takes the place of the one bad byte while "Caf"
    // stays intact. Searching for the pair leaves the capture's other fields out of the check.
    EXPECT_NE(compact(c.to_json()).find("\"app\":\"Caf\xef\xbf\xbd\""), std::string::npos);
}

TEST(PointRecords, GeometryReadsAsObjectOrArray) {
    struct Case {
        std::string name;
        std::string input;
        Rect expected;
    };
    // Arrays are read by position, objects by name: key order does not matter and unknown keys are
    // ignored. Whole numbers and exponents are accepted as floating point, so 1e2 reads as 100.
    const Case rects[] = {
        {"array", "[10, 20, 30, 40]", Rect{10, 20, 30, 40}},
        {"object", R"({"x":10,"y":20,"w":30,"h":40})", Rect{10, 20, 30, 40}},
        {"object with another key", R"({"x":1,"y":2,"w":3,"h":4,"z":5})", Rect{1, 2, 3, 4}},
        {"keys in another order", R"({"h":4,"w":3,"y":2,"x":1})", Rect{1, 2, 3, 4}},
        {"fractional and negative numbers", "[-0.5, 1e2, 3.25, 0]", Rect{-0.5, 100, 3.25, 0}},
    };
    for (const Case& c : rects) {
        SCOPED_TRACE(c.name);
        auto r = Rect::from_json(Json::parse(c.input));
        // ASSERT leaves the test here if reading failed, so value() below is only called on a
        // result that holds one.
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value(), c.expected);
    }

    struct PointerCase {
        std::string name;
        std::string input;
        Pointer expected;
    };
    const PointerCase pointers[] = {
        {"array", "[1.5, 2]", Pointer{1.5, 2}},
        {"object with another key", R"({"x":1.5,"y":2,"t":9})", Pointer{1.5, 2}},
    };
    for (const PointerCase& c : pointers) {
        SCOPED_TRACE(c.name);
        auto r = Pointer::from_json(Json::parse(c.input));
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value(), c.expected);
    }
}

TEST(PointRecords, MarksReadWithOptionalParts) {
    struct Case {
        std::string name;
        std::string input;
        MarkGeom expected;
    };
    // In an object, a missing key and a null mean the same for from, to and text. An array has no
    // names to go by, so it must spell out all five places, using null for an absent part. Nested
    // rectangles and pointers may take either form whatever the outer one is, as in the row with
    // from as an array and to as an object.
    const Case cases[] = {
        {"object without from, to and text", R"({"kind":"box","rect":[0,0,10,10]})",
         MarkGeom{"box", Rect{0, 0, 10, 10}, {}, {}, {}}},
        {"object with nulls and another key",
         R"({"kind":"box","rect":[0,0,10,10],"from":null,"to":null,"text":null,"id":4})",
         MarkGeom{"box", Rect{0, 0, 10, 10}, {}, {}, {}}},
        {"object with everything",
         R"({"kind":"arrow","rect":{"x":1,"y":2,"w":3,"h":4},"from":[0,0],"to":{"x":5,"y":6},"text":"here"})",
         MarkGeom{"arrow", Rect{1, 2, 3, 4}, Pointer{0, 0}, Pointer{5, 6}, "here"}},
        {"array with nulls", R"(["label",[1,2,3,4],null,null,"Mitochondria"])",
         MarkGeom{"label", Rect{1, 2, 3, 4}, {}, {}, "Mitochondria"}},
        {"array with everything", R"(["arrow",[1,2,3,4],[0,0],[5,6],null])",
         MarkGeom{"arrow", Rect{1, 2, 3, 4}, Pointer{0, 0}, Pointer{5, 6}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = MarkGeom::from_json(Json::parse(c.input));
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value(), c.expected);
    }
}

TEST(PointRecords, BadRecordsFailWithTheReadersMessage) {
    struct Case {
        std::string name;
        // Each row stores the read_error instance for its record type, which lets one loop run
        // them all.
        std::function<std::string(const std::string&)> read;
        std::string input;
        std::string expected;
    };
    // Messages are compared whole, so any change of wording shows up here. An error in a nested
    // part comes through unchanged, without naming the outer record: a mark with a null rect
    // reports only "expected struct Rect". Sizes separate two failures: -1 and 4294967296, one
    // past the 32-bit limit, are invalid values, while 1.5 is an invalid type. Rectangles,
    // pointers and marks may be arrays, but a size or a capture may not.
    const Case cases[] = {
        {"rect from a string", read_error<Rect>, R"("a")",
         R"(invalid type: string "a", expected struct Rect)"},
        {"rect from null", read_error<Rect>, "null", "invalid type: null, expected struct Rect"},
        {"rect from a number", read_error<Rect>, "5", "invalid type: integer `5`, expected struct Rect"},
        {"rect of three", read_error<Rect>, "[10, 20, 30]",
         "invalid length 3, expected struct Rect with 4 elements"},
        {"rect of five", read_error<Rect>, "[1, 2, 3, 4, 5]",
         "invalid length 5, expected struct Rect with 4 elements"},
        {"rect without h", read_error<Rect>, R"({"x":10,"y":20,"w":30})", "missing field `h`"},
        {"rect with a text number", read_error<Rect>, R"({"x":"1","y":2,"w":3,"h":4})",
         R"(invalid type: string "1", expected f64)"},
        {"rect with a null element", read_error<Rect>, "[1, 2, 3, null]", "invalid type: null, expected f64"},
        {"pointer from a boolean", read_error<Pointer>, "true",
         "invalid type: boolean `true`, expected struct Pointer"},
        {"pointer of one", read_error<Pointer>, "[1]",
         "invalid length 1, expected struct Pointer with 2 elements"},
        {"pointer without y", read_error<Pointer>, R"({"x":1})", "missing field `y`"},
        {"mark from text", read_error<MarkGeom>, R"("box")",
         R"(invalid type: string "box", expected struct MarkGeom)"},
        {"mark with a null rect", read_error<MarkGeom>, R"({"kind":"box","rect":null})",
         "invalid type: null, expected struct Rect"},
        {"mark without a rect", read_error<MarkGeom>, R"({"kind":"box"})", "missing field `rect`"},
        {"mark without a kind", read_error<MarkGeom>, R"({"rect":[0,0,1,1]})", "missing field `kind`"},
        {"mark with a number kind", read_error<MarkGeom>, R"({"kind":1,"rect":[0,0,1,1]})",
         "invalid type: integer `1`, expected a string"},
        {"mark of four", read_error<MarkGeom>, R"(["box",[0,0,1,1],null,null])",
         "invalid length 4, expected struct MarkGeom with 5 elements"},
        {"mark with a short arrow end", read_error<MarkGeom>, R"({"kind":"arrow","rect":[0,0,1,1],"to":[1]})",
         "invalid length 1, expected struct Pointer with 2 elements"},
        {"mark with a number text", read_error<MarkGeom>, R"({"kind":"label","rect":[0,0,1,1],"text":5})",
         "invalid type: integer `5`, expected a string"},
        {"size below zero", read_error<Size>, R"({"w":-1,"h":2})",
         "invalid value: integer `-1`, expected u32"},
        {"size too large", read_error<Size>, R"({"w":4294967296,"h":2})",
         "invalid value: integer `4294967296`, expected u32"},
        {"size with a fraction", read_error<Size>, R"({"w":1.5,"h":2})",
         "invalid type: floating point `1.5`, expected u32"},
        {"size as an array", read_error<Size>, "[1, 2]", "invalid type: sequence, expected struct Size"},
        {"frame without image", read_error<Frame>, R"({"window":[0,0,1,1]})", "missing field `image`"},
        {"word without box", read_error<Word>, R"({"id":1,"text":"a","line":1})", "missing field `box`"},
        {"anchor with a text box", read_error<Anchor>, R"({"id":1,"x":0,"y":0,"said":"circled","box":"x"})",
         R"(invalid type: string "x", expected struct Rect)"},
        {"capture with words as an object", read_error<PointCapture>,
         R"({"image":"","closeUp":null,"frame":{"window":[0,0,1,1],"image":{"w":1,"h":1}},"words":{},"anchors":[],"app":null})",
         "invalid type: map, expected a sequence"},
        {"capture from a list", read_error<PointCapture>, "[]",
         "invalid type: sequence, expected struct PointCapture"},
        {"hold start without action", read_error<HoldStart>, R"({"x":1,"y":2})", "missing field `action`"},
        {"status with a text flag", read_error<PointStatus>, R"({"enabled":"yes","screen":true,"chord":""})",
         R"(invalid type: string "yes", expected a boolean)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(c.input), c.expected);
    }
}

TEST(PointRecords, OneBadMarkFailsTheWholeList) {
    struct Case {
        std::string name;
        std::string input;
        std::string expected;
    };
    // The two forms may be mixed within one list. In the third row the first mark is good, yet the
    // result is the error alone and not a list of one, so a caller never gets part of a list.
    const Case cases[] = {
        {"both forms read", R"([{"kind":"box","rect":[0,0,1,1]},["circle",[1,1,2,2],null,null,null]])",
         "2 marks"},
        {"an empty list", "[]", "0 marks"},
        {"one null rect", R"([{"kind":"box","rect":[0,0,1,1]},{"kind":"box","rect":null}])",
         "invalid type: null, expected struct Rect"},
        {"not a list", R"({"kind":"box","rect":[0,0,1,1]})", "invalid type: map, expected a sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = MarkGeom::list_from_json(Json::parse(c.input));
        // Folds the count and the message into one string, so a list that should have failed shows
        // up as "2 marks" against the expected error.
        EXPECT_EQ(r.ok() ? std::to_string(r.value().size()) + " marks" : r.error(), c.expected);
    }
}

TEST(PointRecords, OnlyDrawableMarksAreKeptInOrder) {
    struct Case {
        std::string name;
        std::vector<std::string> kinds;
        std::vector<std::string> expected;
    };
    // Matching is by exact text: "Box" and "box " with a trailing space are dropped just like the
    // empty kind. Marks that remain keep their input order.
    const Case cases[] = {
        {"point is dropped", {"point", "box", "circle"}, {"box", "circle"}},
        {"all seven drawable kinds",
         {"box", "arrow", "label", "circle", "bracket", "underline", "highlight"},
         {"box", "arrow", "label", "circle", "bracket", "underline", "highlight"}},
        {"kinds must match exactly", {"Box", "box ", "", "arrow"}, {"arrow"}},
        {"nothing drawable", {"point"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MarkGeom> marks;
        // Each mark gets an empty rectangle and no ends, so the filter can go by kind alone; even
        // an arrow with no ends is kept.
        for (const auto& k : c.kinds)
            marks.push_back(MarkGeom{k, Rect{}, {}, {}, {}});
        std::vector<std::string> kept;
        for (const auto& m : drawable_marks(marks))
            kept.push_back(m.kind);
        EXPECT_EQ(kept, c.expected);
    }
}

TEST(PointRecords, FrameMapsImagePixelsToScreenPoints) {
    struct Case {
        std::string name;
        Frame frame;
        Pointer pixel;
        Pointer expected;
    };
    // A pixel is scaled by window size over image size, then moved by the window's corner: 100 +
    // 400 * 800 / 1600 = 300 and 50 + 300 * 600 / 1200 = 200. The corner may be negative, as for a
    // monitor left of the origin. An image of size 0 has no scale to divide by, so every pixel
    // maps to the corner: (5, 5) gives (10, 20).
    const Case cases[] = {
        {"image at twice the window's size", Frame{Rect{100, 50, 800, 600}, Size{1600, 1200}},
         Pointer{400, 300}, Pointer{300, 200}},
        {"image corner is the window corner", Frame{Rect{-1920, 0, 1920, 1080}, Size{1920, 1080}},
         Pointer{0, 0}, Pointer{-1920, 0}},
        {"an empty image maps to the window corner", Frame{Rect{10, 20, 30, 40}, Size{0, 0}}, Pointer{5, 5},
         Pointer{10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame.to_screen(c.pixel.x, c.pixel.y), c.expected);
    }
}
