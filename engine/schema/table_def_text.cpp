/*
 * Converts a TTableDef to and from its stored text form. Writing walks the definition with Writer,
 * one line per property in the order the VisitProperties overloads list them, with collection
 * elements nested between "item" and "end". Reading takes two passes: Parser turns the trimmed
 * lines into a tree of Node objects keyed by property name, then Reader walks the same
 * VisitProperties list over that tree, converting each scalar and rejecting any missing required,
 * extra, duplicate or mistyped property. Because both directions share one property list, a
 * property added to a VisitProperties overload is written and read alike.
 */
#include "engine/schema/table_def_text.h"

#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/errors/udb_error.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

// Every reading fault ends here, whether it lies in the structure, a value or the property set, so
// the caller sees one error for any malformed text.
[[noreturn]] void Unreadable() {
    RaiseUdbError(kErrInternal, "Internal error - the table definition could not be read",
                  "TTableDef", "TTableDef.Read");
}

// ---- enumeration names -------------------------------------------------------------------

template <class E, std::size_t N>
struct EnumNames {
    // Name and Parse index this array by the enumerator's underlying value, so the names must be
    // listed in the enumeration's declaration order.
    const char* names[N];
    const char* Name(E e) const { return names[static_cast<std::size_t>(e)]; }
    // Matches case-insensitively and returns the enumerator at the matching position; an unknown
    // name gives nullopt, which Reader turns into an error.
    std::optional<E> Parse(std::string_view text) const {
        for (std::size_t i = 0; i < N; ++i)
            if (AsciiSameText(text, names[i])) return static_cast<E>(i);
        return std::nullopt;
    }
};

constexpr EnumNames<TSortOrder, 2> kSortOrders{{"soANSI", "soASCII"}};
constexpr EnumNames<TEncryptionLevel, 3> kEncryptionLevels{{"encNone", "encWeak", "encStrong"}};
constexpr EnumNames<TCompressionMode, 4> kCompressionModes{
    {"dcNone", "dcUdbZLib", "dcUdbCustom", "dcUsrCustom"}};
constexpr EnumNames<TIndexKeyType, 2> kIndexKeyTypes{{"ikFixed", "ikMinStringLen"}};

// ---- the parsed tree -----------------------------------------------------------------------

struct Node;
// A property's value: the raw scalar text, or, when is_collection is set, the parsed elements.
// "<>" gives a collection with no items, so an empty collection differs from a missing one.
struct Value {
    std::string scalar;                        // the raw text after " = "
    std::vector<std::unique_ptr<Node>> items;  // a collection's elements
    bool is_collection = false;
};
struct Node {
    // Keyed by name, so line order within an object does not matter on reading. The transparent
    // comparator lets Reader look up with a const char* directly.
    std::map<std::string, Value, std::less<>> props;
};

// ---- writing -------------------------------------------------------------------------------

std::string QuoteString(std::string_view text) {
    // Printable characters go in quoted runs and each byte below 32 as #code between runs; a run
    // is opened or closed only when the kind switches. Example: "it's" followed by a line feed
    // gives 'it''s'#10. The test is on the unsigned value, so bytes of 128 and above are quoted as
    // they are.
    std::string out;
    bool in_quotes = false;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32) {
            if (in_quotes) out += '\'';
            in_quotes = false;
            out += '#' + std::to_string(u);
            continue;
        }
        if (!in_quotes) out += '\'';
        in_quotes = true;
        out += c;
        if (c == '\'') out += '\'';
    }
    if (in_quotes) out += '\'';
    // Keeps an empty input readable as ''; the Writer itself never passes an empty string.
    if (out.empty()) out = "''";
    return out;
}

std::string FormatDouble(double v) {
    char buf[64];
    // to_chars without a format gives the shortest text that reads back to the same double, so a
    // date-time survives a write and a read unchanged.
    auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

// Collects the lines of one object's properties at a fixed indentation; VisitProperties calls
// v(name, field), and overload resolution picks the operator for the field's type.
class Writer {
  public:
    explicit Writer(int level) : level_(level) {}
    std::string text;

    void operator()(const char* name, const int& v) { Line(name, std::to_string(v)); }
    void operator()(const char* name, const bool& v) { Line(name, v ? "True" : "False"); }
    // An empty string is left out; Reader clears a string whose property is absent, so it reads
    // back empty.
    void operator()(const char* name, const std::string& v) {
        if (!v.empty()) Line(name, QuoteString(v));
    }
    void operator()(const char* name, const double& v) {
        if (v != 0) Line(name, FormatDouble(v));
    }
    void operator()(const char* name, const TFieldType& v) { Line(name, FieldTypeName(v)); }
    void operator()(const char* name, const TSortOrder& v) { Line(name, kSortOrders.Name(v)); }
    void operator()(const char* name, const TEncryptionLevel& v) {
        Line(name, kEncryptionLevels.Name(v));
    }
    void operator()(const char* name, const TCompressionMode& v) {
        Line(name, kCompressionModes.Name(v));
    }
    void operator()(const char* name, const TIndexKeyType& v) {
        Line(name, kIndexKeyTypes.Name(v));
    }

    // Each element is written by a fresh Writer two levels deeper, under an "item" line one level
    // deeper than the collection's line. The last element closes with "end>", which also ends the
    // collection; it is found by address because two elements can compare equal.
    template <class Item>
    void operator()(const char* name, const std::vector<Item>& items) {
        if (items.empty()) {
            Line(name, "<>");
            return;
        }
        Line(name, "<");
        for (const Item& item : items) {
            Indent(level_ + 1);
            text += "item\n";
            Writer inner(level_ + 2);
            // VisitProperties takes non-const references so Reader can share it; the Writer
            // overloads take const references and leave the item unchanged.
            VisitProperties(const_cast<Item&>(item), inner);
            text += inner.text;
            Indent(level_ + 1);
            text += "end";
            text += &item == &items.back() ? ">\n" : "\n";
        }
    }

  private:
    void Indent(int level) { text.append(static_cast<std::size_t>(2 * level), ' '); }
    void Line(const char* name, const std::string& value) {
        Indent(level_);
        text += name;
        text += " = ";
        text += value;
        text += '\n';
    }
    int level_;
};

// ---- reading -------------------------------------------------------------------------------

std::optional<std::string> UnquoteString(std::string_view raw) {
    // Inverse of QuoteString. Returns nullopt for an unclosed quote, a bare character outside
    // quotes, a '#' without digits or a code above 255.
    std::string out;
    std::size_t i = 0;
    if (raw.empty()) return std::nullopt;
    while (i < raw.size()) {
        if (raw[i] == '\'') {
            ++i;
            for (;;) {
                if (i >= raw.size()) return std::nullopt;
                if (raw[i] == '\'') {
                    // A doubled quote inside a run is one literal quote and a single quote closes
                    // the run, so 'a''b' yields a'b.
                    if (i + 1 < raw.size() && raw[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += raw[i++];
            }
        } else if (raw[i] == '#') {
            std::size_t start = ++i;
            while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
            int code = 0;
            auto r = std::from_chars(raw.data() + start, raw.data() + i, code);
            if (r.ec != std::errc() || code > 255 || i == start) return std::nullopt;
            out += static_cast<char>(code);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Fills values from one parsed Node. Each property consumed is counted in used_, so CheckAllUsed
// can tell whether the node held properties the type does not know.
class Reader {
  public:
    explicit Reader(const Node& node) : node_(node) {}

    // The whole text must be an integer: from_chars rejects leading spaces and a plus sign, and
    // the end check rejects trailing characters such as the x of "12x".
    void operator()(const char* name, int& v) {
        if (const Value* raw = Scalar(name, true)) {
            auto r =
                std::from_chars(raw->scalar.data(), raw->scalar.data() + raw->scalar.size(), v);
            if (r.ec != std::errc() || r.ptr != raw->scalar.data() + raw->scalar.size())
                Unreadable();
        }
    }
    void operator()(const char* name, bool& v) {
        if (const Value* raw = Scalar(name, true)) {
            if (AsciiSameText(raw->scalar, "True"))
                v = true;
            else if (AsciiSameText(raw->scalar, "False"))
                v = false;
            else
                Unreadable();
        }
    }
    // Strings and date-times are optional, matching the writer's omissions; the value is reset
    // first so an absent property leaves nothing stale.
    void operator()(const char* name, std::string& v) {
        v.clear();
        if (const Value* raw = Scalar(name, false)) {
            auto text = UnquoteString(raw->scalar);
            if (!text) Unreadable();
            v = std::move(*text);
        }
    }
    void operator()(const char* name, double& v) {
        v = 0;
        if (const Value* raw = Scalar(name, false)) {
            auto r =
                std::from_chars(raw->scalar.data(), raw->scalar.data() + raw->scalar.size(), v);
            if (r.ec != std::errc() || r.ptr != raw->scalar.data() + raw->scalar.size())
                Unreadable();
        }
    }
    void operator()(const char* name, TFieldType& v) { Enum(name, v, FieldTypeFromName); }
    void operator()(const char* name, TSortOrder& v) { EnumOf(name, v, kSortOrders); }
    void operator()(const char* name, TEncryptionLevel& v) { EnumOf(name, v, kEncryptionLevels); }
    void operator()(const char* name, TCompressionMode& v) { EnumOf(name, v, kCompressionModes); }
    void operator()(const char* name, TIndexKeyType& v) { EnumOf(name, v, kIndexKeyTypes); }

    // Collections are required even when empty, since the writer always writes them. Each element
    // gets its own Reader and is checked for unknown properties before it is kept.
    template <class Item>
    void operator()(const char* name, std::vector<Item>& items) {
        items.clear();
        auto it = node_.props.find(name);
        if (it == node_.props.end() || !it->second.is_collection) Unreadable();
        ++used_;
        for (const auto& element : it->second.items) {
            Item item;
            Reader inner(*element);
            VisitProperties(item, inner);
            inner.CheckAllUsed();
            items.push_back(std::move(item));
        }
    }

    // A property the object does not have means the text is not a definition we can trust.
    void CheckAllUsed() const {
        if (used_ != node_.props.size()) Unreadable();
    }

  private:
    // Each name is looked up once per visit and counted only when found, so used_ equals
    // props.size() exactly when every property was consumed. A collection where a scalar is
    // expected is fatal.
    const Value* Scalar(const char* name, bool required) {
        auto it = node_.props.find(name);
        if (it == node_.props.end()) {
            if (required) Unreadable();
            return nullptr;
        }
        if (it->second.is_collection) Unreadable();
        ++used_;
        return &it->second;
    }
    template <class E, class F>
    void Enum(const char* name, E& v, F parse) {
        if (const Value* raw = Scalar(name, true)) {
            auto parsed = parse(raw->scalar);
            if (!parsed) Unreadable();
            v = *parsed;
        }
    }
    template <class E, std::size_t N>
    void EnumOf(const char* name, E& v, const EnumNames<E, N>& names) {
        Enum(name, v, [&](std::string_view t) { return names.Parse(t); });
    }

    const Node& node_;
    std::size_t used_ = 0;
};

// Splits the text into trimmed lines and builds the tree; every structural fault is fatal.
class Parser {
  public:
    // Lines are split on '\n' and trimmed, so indentation is ignored and blank lines are dropped;
    // the stored views point into `text`.
    explicit Parser(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = AsciiTrim(text.substr(start, end - start));
            if (!line.empty()) lines_.push_back(line);
            start = end + 1;
        }
    }

    std::unique_ptr<Node> ParseRoot() {
        // The first line must be exactly the header, and nothing may follow the root's closing
        // "end".
        if (pos_ >= lines_.size() || lines_[pos_] != "object TTableDef") Unreadable();
        ++pos_;
        auto root = ParseBody(/*item=*/false);
        if (pos_ != lines_.size()) Unreadable();
        return root;
    }

  private:
    // Reads property lines up to "end" (or "end>" for the last element of a collection, which
    // also closes the collection; `closed` reports that).
    std::unique_ptr<Node> ParseBody(bool item, bool* closed = nullptr) {
        auto node = std::make_unique<Node>();
        for (;;) {
            if (pos_ >= lines_.size()) Unreadable();
            std::string_view line = lines_[pos_++];
            if (line == "end") return node;
            // Only an element may close with "end>"; at the root that line falls through and fails
            // as a line without " = ".
            if (item && line == "end>") {
                *closed = true;
                return node;
            }
            // The name runs to the first " = ", so a quoted value may itself contain " = "; an
            // empty name is fatal.
            std::size_t eq = line.find(" = ");
            if (eq == std::string_view::npos || eq == 0) Unreadable();
            std::string name(line.substr(0, eq));
            std::string_view raw = line.substr(eq + 3);
            Value value;
            if (raw == "<>") {
                value.is_collection = true;
            } else if (raw == "<") {
                value.is_collection = true;
                bool done = false;
                while (!done) {
                    if (pos_ >= lines_.size() || lines_[pos_] != "item") Unreadable();
                    ++pos_;
                    value.items.push_back(ParseBody(true, &done));
                }
            } else {
                value.scalar = std::string(raw);
            }
            // A property repeated within one object is rejected here.
            if (!node->props.emplace(std::move(name), std::move(value)).second) Unreadable();
        }
    }

    std::vector<std::string_view> lines_;
    std::size_t pos_ = 0;
};

}  // namespace

// The properties of each object, in the order they are written.
template <class V>
void VisitProperties(TInternalFieldDef& f, V& v) {
    v("FieldName", f.FieldName);
    v("FieldNo", f.FieldNo);
    v("FieldIndex", f.FieldIndex);
    v("DataType", f.DataType);
    v("FieldSize", f.FieldSize);
    v("NumDecimalPlaces", f.NumDecimalPlaces);
    v("Required", f.Required);
    v("SizeMarkerOffset", f.SizeMarkerOffset);
    v("DataOffset", f.DataOffset);
    v("NullFlagOffset", f.NullFlagOffset);
    v("IsVariable", f.IsVariable);
    v("FieldGeneratorID", f.FieldGeneratorID);
    v("Hidden", f.Hidden);
    v("CompressionMode", f.CompressionMode);
}

template <class V>
void VisitProperties(TKeyFieldItem& k, V& v) {
    v("FieldName", k.FieldName);
    v("DataType", k.DataType);
    v("FieldSize", k.FieldSize);
    v("CaseInsensitive", k.CaseInsensitive);
    v("Descending", k.Descending);
    v("IsVariable", k.IsVariable);
    v("RecBufOffset", k.RecBufOffset);
    v("NullFlagOffset", k.NullFlagOffset);
    v("SizeMarkerOffset", k.SizeMarkerOffset);
    v("PhysicalFieldNo", k.PhysicalFieldNo);
    v("IndexName", k.IndexName);
    v("Hidden", k.Hidden);
    v("KeyIndex", k.KeyIndex);
}

template <class V>
void VisitProperties(TInternalIndexDef& i, V& v) {
    v("IndexSequence", i.IndexSequence);
    v("IndexName", i.IndexName);
    v("Unique", i.Unique);
    v("Primary", i.Primary);
    v("Hidden", i.Hidden);
    v("Maintained", i.Maintained);
    v("Memory", i.Memory);
    v("MaximumKeySize", i.MaximumKeySize);
    v("KeyDataOffset", i.KeyDataOffset);
    v("IndexPageSize", i.IndexPageSize);
    v("IndexKeyType", i.IndexKeyType);
}

template <class V>
void VisitProperties(TTableDef& t, V& v) {
    v("TableID", t.TableID);
    v("OwnerFlag", t.OwnerFlag);
    v("TableName", t.TableName);
    v("AltName", t.AltName);
    v("Version", t.Version);
    v("OS", t.OS);
    v("CreationDate", t.CreationDate);
    v("LastModDate", t.LastModDate);
    v("CreatedBy", t.CreatedBy);
    v("Password", t.Password);
    v("Encrypted", t.Encrypted);
    v("SecurityLevel", t.SecurityLevel);
    v("Memory", t.Memory);
    v("RecordSize", t.RecordSize);
    v("DefaultBlobSize", t.DefaultBlobSize);
    v("UsesBlobs", t.UsesBlobs);
    v("SortOrder", t.SortOrder);
    v("InternalTable", t.InternalTable);
    v("EncryptionLevel", t.EncryptionLevel);
    v("KeyFields", t.KeyFields);
    v("InternalFields", t.InternalFields);
    v("InternalIndexDefs", t.InternalIndexDefs);
    v("BlobCompression", t.BlobCompression);
}

// Level 1 indents the root's properties two spaces under the header line.
std::string WriteTableDefText(const TTableDef& def) {
    Writer writer(1);
    VisitProperties(const_cast<TTableDef&>(def), writer);
    return "object TTableDef\n" + writer.text + "end\n";
}

TTableDef ParseTableDefText(std::string_view text) {
    Parser parser(text);
    std::unique_ptr<Node> root = parser.ParseRoot();
    TTableDef def;
    Reader reader(*root);
    VisitProperties(def, reader);
    // Checks only the root; each collection element was checked when its own Reader finished.
    reader.CheckAllUsed();
    return def;
}

}  // namespace pgh
