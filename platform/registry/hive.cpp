// The hive text format (one file per root, UTF-8, lines end with "\n" alone):
//
//   Pagehoard registry hive, format 1
//
//   []
//   ""=string:"the root's default value"
//
//   [Software]
//
//   [Software\Velmsoft]
//   "ExeName"=string:"/opt/pagehoard/Pagehoard.exe"
//   "Count"=dword:0000002a
//   "Window"=hex:00,01,ff
//
//   End of hive
//
// - The first line is exactly the header above; the last line is exactly "End of hive" with its
//   line end, and nothing follows it. A file cut short anywhere therefore lacks the last line.
// - A key line is '[' path ']'. The path is the key's names from the root joined by '\'; "[]" is
//   the root itself. Inside a name, '%', ']', control bytes, DEL and bytes that are not well-formed
//   UTF-8 are written "%HH" (two hex digits). Names are never empty and never hold '\'.
// - A value line is '"' name '"' '=' type ':' data and belongs to the last key line above it.
//   The empty name is the key's default value. Types: "string" with quoted data, "dword" with
//   exactly 8 hex digits (the number), "hex" with the bytes as hex pairs joined by ',' (nothing for
//   no bytes).
// - Quoted text escapes '"' as \", '\' as \\, line feed as \n, carriage return as \r, tab as \t,
//   and every other control byte, DEL and byte that is not well-formed UTF-8 as \xHH (the writer
//   also escapes C1 controls, U+2028, U+2029 and U+FEFF so the file stays readable). Any byte
//   sequence therefore round-trips exactly.
// - Empty lines are allowed between entries. Each key appears once, every key has its own line
//   (also keys with no values; the writer puts parents before children), and a name appears once
//   per key (compared without regard to case).
//
// Anything else is rejected as a damaged hive rather than guessed at: an unknown or misplaced
// line, a value before the first key line, an unknown type, a bad escape or hex digit, a raw
// control byte (NUL, CR, TAB, ...), bytes that are not UTF-8, a repeated key or value name, a
// missing header or end line, or text after the end line.

#include "platform/registry/hive.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace pgh::registry_internal {

namespace {

constexpr std::string_view kHeaderLine = "Pagehoard registry hive, format 1";
constexpr std::string_view kEndLine = "End of hive";

// Length of the well-formed UTF-8 sequence that starts at s[i] (1..4) and its code point, or 0
// when the bytes there are not one (overlong forms, surrogates, above U+10FFFF, cut short).
std::size_t Utf8Sequence(std::string_view s, std::size_t i, char32_t& cp) {
    auto at = [&](std::size_t k) -> unsigned {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u;
    };
    unsigned b0 = at(0);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    auto cont = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(at(1))) return 0;
        cp = ((b0 & 0x1F) << 6) | (at(1) & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        unsigned b1 = at(1);
        unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
        unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
        if (b1 < lo || b1 > hi || !cont(at(2))) return 0;
        cp = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (at(2) & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        unsigned b1 = at(1);
        unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
        unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (b1 < lo || b1 > hi || !cont(at(2)) || !cont(at(3))) return 0;
        cp = ((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F);
        return 4;
    }
    return 0;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsControl(unsigned char b) {
    return b < 0x20 || b == 0x7F;
}

// Characters the writer escapes although they are valid: invisible or line-breaking in editors.
bool IsAwkwardCodePoint(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF;
}

const char kHexDigits[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char b) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes `text` with bytes that need it escaped as `escape` + "HH" (or by `special`).
template <typename Special>
void AppendEscaped(std::string& out, std::string_view text, std::string_view escape,
                   Special special) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (special(out, b)) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        std::size_t n = IsControl(b) ? 0 : Utf8Sequence(text, i, cp);
        if (n == 0 || IsAwkwardCodePoint(cp)) {
            std::size_t count = n == 0 ? 1 : n;
            for (std::size_t k = 0; k < count; ++k) {
                out += escape;
                AppendHexByte(out, static_cast<unsigned char>(text[i + k]));
            }
            i += count;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
}

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    AppendEscaped(out, text, "\\x", [](std::string& o, unsigned char b) {
        switch (b) {
            case '"':
                o += "\\\"";
                return true;
            case '\\':
                o += "\\\\";
                return true;
            case '\n':
                o += "\\n";
                return true;
            case '\r':
                o += "\\r";
                return true;
            case '\t':
                o += "\\t";
                return true;
            default:
                return false;
        }
    });
    out += '"';
}

void AppendKeyName(std::string& out, std::string_view name) {
    AppendEscaped(out, name, "%", [](std::string& o, unsigned char b) {
        if (b != '%' && b != ']' && b != '[') return false;
        o += '%';
        AppendHexByte(o, b);
        return true;
    });
}

void AppendValueLine(std::string& out, const std::string& name, const RegValue& value) {
    AppendQuoted(out, name);
    out += '=';
    switch (value.type) {
        case RegType::String:
            out += "string:";
            AppendQuoted(out, value.data);
            break;
        case RegType::DWord: {
            char buf[9];
            std::snprintf(buf, sizeof buf, "%08x", value.AsDWord().value_or(0));
            out += "dword:";
            out += buf;
            break;
        }
        case RegType::Binary:
            out += "hex:";
            for (std::size_t i = 0; i < value.data.size(); ++i) {
                if (i) out += ',';
                AppendHexByte(out, static_cast<unsigned char>(value.data[i]));
            }
            break;
    }
    out += '\n';
}

void AppendKey(std::string& out, const HiveKey& key, std::string& path, bool is_root) {
    if (!is_root || !key.values().empty()) {
        out += "\n[";
        out += path;
        out += "]\n";
        for (const auto& [name, value] : key.values()) AppendValueLine(out, name, value);
    }
    for (const HiveKey* sub : key.Subkeys()) {
        std::size_t mark = path.size();
        if (!is_root) path += '\\';
        AppendKeyName(path, sub->name());
        AppendKey(out, *sub, path, false);
        path.resize(mark);
    }
}

// Reads the text of one line; every reader below advances `pos` past what it consumed and
// returns an error text, or an empty string on success.
class LineReader {
  public:
    explicit LineReader(std::string_view line) : line_(line) {}

    bool AtEnd() const { return pos_ == line_.size(); }
    bool Eat(char c) {
        if (pos_ < line_.size() && line_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool EatWord(std::string_view w) {
        if (line_.substr(pos_).substr(0, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }

    // '"' text '"' with the escapes of quoted text.
    std::string Quoted(std::string& out) {
        if (!Eat('"')) return "expected '\"'";
        while (true) {
            if (AtEnd()) return "unterminated quoted text";
            char c = line_[pos_++];
            if (c == '"') return {};
            if (c != '\\') {
                out += c;
                continue;
            }
            if (AtEnd()) return "unterminated quoted text";
            char e = line_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'x': {
                    int byte = HexPair();
                    if (byte < 0) return "bad \\x escape";
                    out += static_cast<char>(byte);
                    break;
                }
                default:
                    return std::string("unknown escape \\") + e;
            }
        }
    }

    // Two hex digits, or -1.
    int HexPair() {
        if (line_.size() - pos_ < 2) return -1;
        int hi = HexValue(line_[pos_]), lo = HexValue(line_[pos_ + 1]);
        if (hi < 0 || lo < 0) return -1;
        pos_ += 2;
        return hi * 16 + lo;
    }

  private:
    std::string_view line_;
    std::size_t pos_ = 0;
};

// The raw bytes of a line must be printable UTF-8: the writer escapes everything else.
std::string CheckLineBytes(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        if (IsControl(b)) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "raw control byte 0x%02x", b);
            return buf;
        }
        char32_t cp = 0;
        std::size_t n = Utf8Sequence(line, i, cp);
        if (n == 0) return "bytes that are not UTF-8";
        i += n;
    }
    return {};
}

std::string ParseKeyLine(std::string_view line, std::vector<std::string>& path) {
    std::string_view inner = line.substr(1, line.size() - 2);
    if (inner.empty()) return {};
    std::string name;
    for (std::size_t i = 0; i <= inner.size(); ++i) {
        if (i == inner.size() || inner[i] == '\\') {
            if (name.empty()) return "empty key name in key line";
            if (path.size() == kMaxKeyDepth) return "keys nested too deep";
            path.push_back(std::move(name));
            name.clear();
            continue;
        }
        char c = inner[i];
        if (c == ']' || c == '[') return "unescaped bracket in key line";
        if (c != '%') {
            name += c;
            continue;
        }
        if (i + 2 >= inner.size()) return "bad % escape";
        int hi = HexValue(inner[i + 1]), lo = HexValue(inner[i + 2]);
        if (hi < 0 || lo < 0) return "bad % escape";
        name += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return {};
}

std::string ParseValueLine(std::string_view line, std::string& name, RegValue& value) {
    LineReader r(line);
    if (std::string err = r.Quoted(name); !err.empty()) return err;
    if (!r.Eat('=')) return "expected '=' after the value name";
    if (r.EatWord("string:")) {
        value.type = RegType::String;
        if (std::string err = r.Quoted(value.data); !err.empty()) return err;
    } else if (r.EatWord("dword:")) {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int byte = r.HexPair();
            if (byte < 0) return "a dword needs 8 hex digits";
            v = (v << 8) | static_cast<std::uint32_t>(byte);
        }
        value = RegValue::DWord(v);
    } else if (r.EatWord("hex:")) {
        value.type = RegType::Binary;
        bool first = true;
        while (!r.AtEnd()) {
            if (!first && !r.Eat(',')) return "hex bytes must be joined by ','";
            int byte = r.HexPair();
            if (byte < 0) return "bad hex byte";
            value.data += static_cast<char>(byte);
            first = false;
        }
    } else {
        return "unknown value type";
    }
    if (!r.AtEnd()) return "text after the value";
    return {};
}

}  // namespace

std::string FoldName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        std::size_t n = Utf8Sequence(name, i, cp);
        if (n == 0) {
            // 0xFF never occurs in UTF-8, so a stray byte cannot fold like a character.
            out += '\xFF';
            out += name[i];
            ++i;
            continue;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp >= 'a' && cp <= 'z' ? cp - 32 : cp);
        } else {
            AppendUtf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(cp))));
        }
        i += n;
    }
    return out;
}

std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path) {
    if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    std::vector<std::string> parts;
    if (path.empty()) return parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        std::string_view part =
            path.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty()) return std::nullopt;
        if (parts.size() == kMaxKeyDepth) return std::nullopt;
        parts.emplace_back(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

void HiveKey::Clear() {
    subkeys_.clear();
    values_.clear();
    value_index_.clear();
}

HiveKey* HiveKey::FindSubkey(std::string_view name) const {
    auto it = subkeys_.find(FoldName(name));
    return it == subkeys_.end() ? nullptr : it->second.get();
}

HiveKey* HiveKey::AddSubkey(std::string_view name, bool* created) {
    auto [it, inserted] = subkeys_.try_emplace(FoldName(name));
    if (inserted) it->second = std::make_unique<HiveKey>(std::string(name));
    if (created) *created = inserted;
    return it->second.get();
}

bool HiveKey::RemoveSubkey(std::string_view name) {
    return subkeys_.erase(FoldName(name)) > 0;
}

std::vector<std::string> HiveKey::SubkeyNames() const {
    std::vector<std::string> names;
    names.reserve(subkeys_.size());
    for (const auto& [fold, key] : subkeys_) names.push_back(key->name());
    return names;
}

std::vector<const HiveKey*> HiveKey::Subkeys() const {
    std::vector<const HiveKey*> keys;
    keys.reserve(subkeys_.size());
    for (const auto& [fold, key] : subkeys_) keys.push_back(key.get());
    return keys;
}

const RegValue* HiveKey::FindValue(std::string_view name) const {
    auto it = value_index_.find(FoldName(name));
    return it == value_index_.end() ? nullptr : &values_[it->second].second;
}

bool HiveKey::PutValue(std::string_view name, const RegValue& value) {
    auto [it, inserted] = value_index_.try_emplace(FoldName(name), values_.size());
    if (inserted) {
        values_.emplace_back(std::string(name), value);
        return true;
    }
    RegValue& old = values_[it->second].second;
    if (old == value) return false;
    old = value;
    return true;
}

bool HiveKey::RemoveValue(std::string_view name) {
    auto it = value_index_.find(FoldName(name));
    if (it == value_index_.end()) return false;
    std::size_t place = it->second;
    value_index_.erase(it);
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(place));
    for (auto& [fold, index] : value_index_)
        if (index > place) --index;
    return true;
}

HiveKey* Hive::Find(const std::vector<std::string>& path) {
    HiveKey* key = &root_;
    for (const std::string& part : path) {
        key = key->FindSubkey(part);
        if (!key) return nullptr;
    }
    return key;
}

HiveKey* Hive::Create(const std::vector<std::string>& path, bool* created) {
    HiveKey* key = &root_;
    *created = false;
    for (const std::string& part : path) {
        bool made = false;
        key = key->AddSubkey(part, &made);
        *created = *created || made;
    }
    return key;
}

bool Hive::Remove(const std::vector<std::string>& path) {
    if (path.empty()) return false;
    std::vector<std::string> parent_path(path.begin(), path.end() - 1);
    HiveKey* parent = Find(parent_path);
    return parent && parent->RemoveSubkey(path.back());
}

std::optional<HiveParseError> ParseHive(std::string_view text, Hive& out) {
    if (text.empty()) return HiveParseError{0, "the file is empty"};
    if (text.back() != '\n') return HiveParseError{0, "the file is cut short (no final line end)"};

    std::size_t line_no = 0;
    std::size_t pos = 0;
    bool ended = false;
    HiveKey* current = nullptr;
    // Keys that had their own line, by their folded path, to refuse a second one.
    std::unordered_map<std::string, bool> declared;

    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        auto fail = [&](std::string reason) { return HiveParseError{line_no, std::move(reason)}; };

        if (std::string err = CheckLineBytes(line); !err.empty()) return fail(err);
        if (ended) return fail("text after the end line");
        if (line_no == 1) {
            if (line != kHeaderLine) return fail("not a registry hive (unknown first line)");
            continue;
        }
        if (line.empty()) continue;
        if (line == kEndLine) {
            ended = true;
            continue;
        }
        if (line.front() == '[') {
            if (line.size() < 2 || line.back() != ']') return fail("key line without ']'");
            std::vector<std::string> path;
            if (std::string err = ParseKeyLine(line, path); !err.empty()) return fail(err);
            std::string folded;
            for (const std::string& part : path) folded += FoldName(part) + '\\';
            if (!declared.try_emplace(folded, true).second) return fail("key listed twice");
            bool created = false;
            current = out.Create(path, &created);
            continue;
        }
        if (line.front() == '"') {
            if (!current) return fail("value before the first key line");
            std::string name;
            RegValue value;
            if (std::string err = ParseValueLine(line, name, value); !err.empty()) return fail(err);
            if (current->FindValue(name)) return fail("value listed twice in one key");
            current->PutValue(name, value);
            continue;
        }
        return fail("unknown line");
    }
    if (!ended) return HiveParseError{0, "the file is cut short (no end line)"};
    return std::nullopt;
}

std::string SerializeHive(const Hive& hive) {
    std::string out(kHeaderLine);
    out += '\n';
    std::string path;
    AppendKey(out, hive.root(), path, true);
    out += '\n';
    out += kEndLine;
    out += '\n';
    return out;
}

}  // namespace pgh::registry_internal
