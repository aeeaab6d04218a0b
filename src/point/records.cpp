/*
 * Reads the pointing records from JSON and writes them back, and maps face states to their names.
 * Each from_json lets shape decide whether the object or array form is allowed, then pulls its
 * fields through Fields; TRY passes the first failure up, so no half-filled record is returned.
 * The to_json methods add keys in a fixed order, which OrderedJson keeps.
 */
#include "point/records.h"

#include "commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace point {

namespace {

using Json = nlohmann::json;

// The reader's messages follow the shell's argument reader, so a bad record reads the same whether it
// came as a whole argument or inside one.
util::Error wrong_type(const Json& j, std::string_view expected) {
    return util::err(fmt::format("invalid type: {}, expected {}", cmd::describe(j), expected));
}

// Three numbers given for a Pointer read as "invalid length 3, expected struct Pointer with 2
// elements".
util::Error wrong_length(std::size_t got, std::string_view expected, std::size_t want) {
    return util::err(fmt::format("invalid length {}, expected {} with {} elements", got, expected, want));
}

util::Error missing(std::string_view field) {
    return util::err(fmt::format("missing field `{}`", field));
}

// An empty array gives an empty list, but null is an error. Elements are read in order, so the
// error reported is that of the first bad one.
template <typename T> util::Result<std::vector<T>> list_of(const Json& j) {
    if (!j.is_array())
        return wrong_type(j, "a sequence");
    std::vector<T> out;
    out.reserve(j.size());
    for (const Json& e : j)
        out.push_back(TRY(T::from_json(e)));
    return out;
}

// Reads one field of a record given as an object or as an array in field order. The caller has checked
// the shape (an object, or an array of the right length) before asking for fields.
class Fields {
  public:
    explicit Fields(const Json& j) : m_j(j) {}

    // The field's value; null when an optional field is missing.
    util::Result<const Json*> get(std::string_view name, std::size_t index, bool required) const {
        // Static because get hands out its address, which must stay valid after the call returns.
        static const Json null_value;
        // In the array form only the index counts and the name is ignored. The length check in
        // shape is what keeps this access in range.
        if (m_j.is_array())
            return &m_j[index];
        // In the object form only the name counts; keys that no field asks for are ignored.
        auto it = m_j.find(name);
        if (it == m_j.end()) {
            if (required)
                return missing(name);
            return &null_value;
        }
        return &*it;
    }

    template <typename T> util::Result<T> req(std::string_view name, std::size_t index) const {
        const Json* v = TRY(get(name, index, true));
        // The null pointer carries no data; its type tells read_value what to read.
        return cmd::read_value(*v, static_cast<T*>(nullptr));
    }

    // A list of records; any element that does not read fails the whole list.
    template <typename T> util::Result<std::vector<T>> list(std::string_view name, std::size_t index) const {
        const Json* v = TRY(get(name, index, true));
        return list_of<T>(*v);
    }

    // Missing and null both read as absent.
    template <typename T> util::Result<std::optional<T>> opt(std::string_view name, std::size_t index) const {
        const Json* v = TRY(get(name, index, false));
        if (v->is_null())
            return std::optional<T>{};
        T value = TRY(cmd::read_value(*v, static_cast<T*>(nullptr)));
        return std::optional<T>(std::move(value));
    }

  private:
    // Borrowed, as are the pointers get returns into it, so the JSON must outlive this reader.
    const Json& m_j;
};

// Checks the outer shape: always an object; an array of exactly `fields` elements where the array
// form is accepted.
util::Result<Fields> shape(const Json& j, std::string_view expected, std::size_t fields, bool arrays) {
    if (j.is_object())
        return Fields(j);
    if (arrays && j.is_array()) {
        // The length must match exactly, so optional fields need a slot too: a MarkGeom without
        // ends or text still has five elements, the last three null.
        if (j.size() != fields)
            return wrong_length(j.size(), expected, fields);
        return Fields(j);
    }
    // An array for a record that takes only objects ends here, as a wrong type and not a wrong
    // length.
    return wrong_type(j, expected);
}

// Non-finite numbers have no JSON form; they are written as null.
OrderedJson number(double v) {
    if (!std::isfinite(v))
        return nullptr;
    return v;
}

// An absent value is written as null, so its key is still present in the output.
template <typename T> OrderedJson optional_text(const std::optional<T>& v) {
    if (!v)
        return nullptr;
    return *v;
}

} // namespace

// Accepts both {"x": 1.5, "y": 2.5} and [1.5, 2.5]; the indices below are the array order and must
// not be rearranged.
util::Result<Pointer> Pointer::from_json(const Json& j) {
    auto f = TRY(shape(j, "struct Pointer", 2, true));
    Pointer p;
    p.x = TRY(f.req<double>("x", 0));
    p.y = TRY(f.req<double>("y", 1));
    return p;
}

OrderedJson Pointer::to_json() const {
    OrderedJson o = OrderedJson::object();
    o["x"] = number(x);
    o["y"] = number(y);
    return o;
}

util::Result<Rect> Rect::from_json(const Json& j) {
    auto f = TRY(shape(j, "struct Rect", 4, true));
    Rect r;
    r.x = TRY(f.req<double>("x", 0));
    r.y = TRY(f.req<double>("y", 1));
    r.w = TRY(f.req<double>("w", 2));
    r.h = TRY(f.req<double>("h", 3));
    return r;
}

OrderedJson Rect::to_json() const {
    OrderedJson o = OrderedJson::object();
    o["x"] = number(x);
    o["y"] = number(y);
    o["w"] = number(w);
    o["h"] = number(h);
    return o;
}

util::Result<Size> Size::from_json(const Json& j) {
    auto f = TRY(shape(j, "struct Size", 2, false));
    Size s;
    s.w = TRY(f.req<std::uint32_t>("w", 0));
    s.h = TRY(f.req<std::uint32_t>("h", 1));
    return s;
}

OrderedJson Size::to_json() const {
    OrderedJson o = OrderedJson::object();
    o["w"] = w;
    o["h"] = h;
    return o;
}

// Scales a position in the image to the window's size and adds the window's corner. With a window
// at x = 100 and 800 wide, shown by an image 1600 wide, px = 400 gives 100 + 200 = 300. Positions
// outside the image are not held back and land outside the window.
Pointer Frame::to_screen(double px, double py) const {
    Pointer p{window.x, window.y};
    // A side of zero would divide by zero, so that axis stays at the window's corner.
    if (image.w > 0)
        p.x += px * window.w / image.w;
    if (image.h > 0)
        p.y += py * window.h / image.h;
    return p;
}

util::Result<Frame> Frame::from_json(const Json& j) {
    auto f = TRY(shape(j, "struct Frame", 2, false));
    Frame fr;
    fr.window = TRY(f.req<Rect>("window", 0));
    fr.image = TRY(f.req<Size>("image", 1));
    return fr;
}

OrderedJson Frame::to_json() const {
    OrderedJson o = OrderedJson::object();
    o["window"] = window.to_json();
    o["image"] = image.to_json();
    return o;
}

util::Result<Word> Word::from_json(const Json& j) {
    auto f = TRY(shape(j, "struct Word", 4, false));
    Word w;
    w.id = TRY(f.req<std::uint32_t>("id", 0));
    w.text = TRY(f.req<std::string>("text", 1));
    w.line = TRY(f.req<std::uint32_t>("line", 2));
    w.box = TRY(f.req<Rect>("box", 3));
    return w;
}

OrderedJson Word::to_json() const {
    OrderedJson o = OrderedJson::object();
    o["id"] = id;
    o["text"] = text;
    o["line"] = line;
    o["box"] = box.to_json();
    return o;
}

util::Result<Anchor> Anchor::from_json(const Json& j) {
    auto f = TRY(shape(j, "struct Anchor", 5, false));
    Anchor a;
    a.id = TRY(f.req<std::uint32_t>("id", 0));
    a.x = TRY(f.req<double>("x", 1));
    a.y = TRY(f.req<double>("y", 2));
    a.said = TRY(f.req<std::string>("said", 3));
    a.box = TRY(f.opt<Rect>("box", 4));
    return a;
}

OrderedJson Anchor::to_json() const {
    OrderedJson o = OrderedJson::object();
    o["id"] = id;
    o["x"] = number(x);
    o["y"] = number(y);
    o["said"] = said;
    // Left out when absent, not written as null; opt reads both the same way.
    if (box)
        o["box"] = box->to_json();
    return o;
}

util::Result<PointCapture> PointCapture::from_json(const Json& j) {
    auto f = TRY(shape(j, "struct PointCapture", 6, false));
    PointCapture c;
    c.image = TRY(f.req<std::string>("image", 0));
    c.close_up = TRY(f.opt<std::string>("closeUp", 1));
    c.frame = TRY(f.req<Frame>("frame", 2));
    // Both lists must be present, though they may be empty; a missing one fails the whole capture.
    c.words = TRY(f.list<Word>("words", 3));
    c.anchors = TRY(f.list<Anchor>("anchors", 4));
    c.app = TRY(f.opt<std::string>("app", 5));
    return c;
}

OrderedJson PointCapture::to_json() const {
    OrderedJson o = OrderedJson::object();
    o["image"] = image;
    o["closeUp"] = optional_text(close_up);
    o["frame"] = frame.to_json();
    // Started as an array so that a capture without words writes [] and not null.
    OrderedJson w = OrderedJson::array();
    for (const Word& word : words)
        w.push_back(word.to_json());
    o["words"] = std::move(w);
    OrderedJson a = OrderedJson::array();
    for (const Anchor& anchor : anchors)
        a.push_back(anchor.to_json());
    o["anchors"] = std::move(a);
    o["app"] = optional_text(app);
    return o;
}

util::Result<MarkGeom> MarkGeom::from_json(const Json& j) {
    auto f = TRY(shape(j, "struct MarkGeom", 5, true));
    MarkGeom m;
    // Takes any text as a kind; drawable_marks is the step that sorts out unknown ones.
    m.kind = TRY(f.req<std::string>("kind", 0));
    m.rect = TRY(f.req<Rect>("rect", 1));
    m.from = TRY(f.opt<Pointer>("from", 2));
    m.to = TRY(f.opt<Pointer>("to", 3));
    m.text = TRY(f.opt<std::string>("text", 4));
    return m;
}

util::Result<std::vector<MarkGeom>> MarkGeom::list_from_json(const Json& j) {
    return list_of<MarkGeom>(j);
}

OrderedJson MarkGeom::to_json() const {
    OrderedJson o = OrderedJson::object();
    o["kind"] = kind;
    o["rect"] = rect.to_json();
    // Both branches must have one type, hence the explicit OrderedJson around nullptr.
    o["from"] = from ? from->to_json() : OrderedJson(nullptr);
    o["to"] = to ? to->to_json() : OrderedJson(nullptr);
    o["text"] = optional_text(text);
    return o;
}

// Drops marks of other kinds and keeps the rest in order. The match is exact, including case. The
// names are the ones draw_mark has a branch for, so a new kind has to be added in both places.
std::vector<MarkGeom> drawable_marks(std::vector<MarkGeom> marks) {
    static constexpr std::array<std::string_view, 7> drawable = {"box",     "arrow",     "label",    "circle",
                                                                 "bracket", "underline", "highlight"};
    std::erase_if(marks, [](const MarkGeom& m) {
        return std::find(drawable.begin(), drawable.end(), m.kind) == drawable.end();
    });
    return marks;
}

util::Result<HoldStart> HoldStart::from_json(const Json& j) {
    auto f = TRY(shape(j, "struct HoldStart", 3, false));
    HoldStart h;
    h.x = TRY(f.req<double>("x", 0));
    h.y = TRY(f.req<double>("y", 1));
    h.action = TRY(f.req<std::string>("action", 2));
    return h;
}

OrderedJson HoldStart::to_json() const {
    OrderedJson o = OrderedJson::object();
    o["x"] = number(x);
    o["y"] = number(y);
    o["action"] = action;
    return o;
}

util::Result<PointStatus> PointStatus::from_json(const Json& j) {
    auto f = TRY(shape(j, "struct PointStatus", 3, false));
    PointStatus s;
    s.enabled = TRY(f.req<bool>("enabled", 0));
    s.screen = TRY(f.req<bool>("screen", 1));
    s.chord = TRY(f.req<std::string>("chord", 2));
    return s;
}

OrderedJson PointStatus::to_json() const {
    OrderedJson o = OrderedJson::object();
    o["enabled"] = enabled;
    o["screen"] = screen;
    o["chord"] = chord;
    return o;
}

std::string compact(const OrderedJson& j) {
    // The -1 keeps everything on one line. With the replace handler, invalid UTF-8 becomes the
    // replacement character, where the default handler would throw.
    return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// These names are also what face_from_json compares against, so changing one changes what is
// accepted as input.
const char* face_name(Face f) {
    switch (f) {
    case Face::Hidden:
        return "hidden";
    case Face::Listening:
        return "listening";
    case Face::Thinking:
        return "thinking";
    case Face::Speaking:
        return "speaking";
    case Face::Resting:
        return "resting";
    }
    // Reached only by a value outside the enum, such as one cast from a number.
    return "hidden";
}

// Takes a plain string such as "thinking" or an object with that one key set to null, {"thinking":
// null}. Any other shape, such as {"thinking": 1}, is a wrong type, while a well-formed but
// unknown name gets the message that lists the variants.
util::Result<Face> face_from_json(const nlohmann::json& j) {
    const nlohmann::json* name = &j;
    // A null name marks the object form from here on, and the size check is what makes reading its
    // first key valid.
    if (j.is_object() && j.size() == 1 && j.begin().value().is_null())
        name = nullptr;
    std::string text;
    if (name && name->is_string())
        text = name->get<std::string>();
    else if (!name)
        text = j.begin().key();
    else
        return wrong_type(j, "enum Face");
    // A new face must be added to this list and to the message below, or its name would be
    // refused.
    for (Face f : {Face::Hidden, Face::Listening, Face::Thinking, Face::Speaking, Face::Resting})
        if (text == face_name(f))
            return f;
    return util::err(fmt::format("unknown variant `{}`, expected one of `hidden`, `listening`, `thinking`, `speaking`, `resting`", text));
}

} // namespace point
