/*
 * Reads and writes class registrations under HKEY_CLASSES_ROOT, and converts between class
 * identifiers, their braced text and ProgIDs. Registration writes the class key first, then the
 * optional in-process and local-server subkeys, then the ProgID links in both directions. Lookups
 * read the default value of one key and map a missing or empty value to an error or nullopt.
 * SplitCommandLine splits the LocalServer32 command line stored here into words.
 */
#include "platform/com/server_registration.h"

#include "platform/com/wide_text.h"
#include "platform/registry/registry.h"

namespace pgh {

namespace {

std::string ClassKey(const CLSID& clsid) {
    return "CLSID\\" + GuidToString(clsid);
}

// An empty view fails too, which is how UnregisterClassServer skips an empty ProgID.
bool ValidProgId(std::string_view p) {
    // A ProgID becomes a key name: no separators, no leading dot, not too long.
    return !p.empty() && p.size() <= 39 && p.find('\\') == std::string_view::npos && p[0] != '.';
}

}  // namespace

HRESULT RegisterClassServer(const ClassRegistration& r) {
    // An empty ProgID is allowed and only skips the ProgID keys; a non-empty invalid one fails
    // before anything is written.
    if (!r.prog_id.empty() && !ValidProgId(r.prog_id)) return E_INVALIDARG;
    const std::string key = ClassKey(r.clsid);
    const std::string clsid_text = GuidToString(r.clsid);
    // The writes chain through ok with &&, so the first refused write stops the rest, and keys
    // already written stay in place.
    bool ok = registry::SetValue(HKEY_CLASSES_ROOT, key, "", RegValue::String(r.description));
    if (!r.inproc_server.empty()) {
        ok = ok && registry::SetValue(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "",
                                      RegValue::String(r.inproc_server));
        // ThreadingModel is written only beside an in-process module path.
        ok = ok && registry::SetValue(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel",
                                      RegValue::String(r.threading_model));
    }
    if (!r.local_server.empty())
        ok = ok && registry::SetValue(HKEY_CLASSES_ROOT, key + "\\LocalServer32", "",
                                      RegValue::String(r.local_server));
    if (!r.prog_id.empty()) {
        ok = ok && registry::SetValue(HKEY_CLASSES_ROOT, key + "\\ProgID", "",
                                      RegValue::String(r.prog_id));
        ok = ok &&
             registry::SetValue(HKEY_CLASSES_ROOT, r.prog_id, "", RegValue::String(r.description));
        ok = ok && registry::SetValue(HKEY_CLASSES_ROOT, r.prog_id + "\\CLSID", "",
                                      RegValue::String(clsid_text));
    }
    return ok ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT UnregisterClassServer(const CLSID& clsid, std::string_view prog_id) {
    registry::DeleteKey(HKEY_CLASSES_ROOT, ClassKey(clsid));
    // The ProgID key is deleted only when its CLSID value parses to this very class, so a
    // different class registered under that name keeps its key.
    if (ValidProgId(prog_id)) {
        std::string progkey(prog_id);
        auto named = registry::GetString(HKEY_CLASSES_ROOT, progkey + "\\CLSID", "");
        auto named_clsid = named ? GuidFromString(*named) : std::nullopt;
        if (named_clsid && *named_clsid == clsid) registry::DeleteKey(HKEY_CLASSES_ROOT, progkey);
    }
    // Success depends only on the class key being gone; a ProgID key that remains does not change
    // the result.
    bool gone = !registry::KeyExists(HKEY_CLASSES_ROOT, ClassKey(clsid));
    return gone ? S_OK : REGDB_E_WRITEREGDB;
}

std::optional<std::string> InprocServerPath(const CLSID& clsid) {
    auto v = registry::GetString(HKEY_CLASSES_ROOT, ClassKey(clsid) + "\\InprocServer32", "");
    // A key whose default value exists but is empty counts as not registered.
    if (!v || v->empty()) return std::nullopt;
    return v;
}

std::optional<std::string> LocalServerCommand(const CLSID& clsid) {
    auto v = registry::GetString(HKEY_CLASSES_ROOT, ClassKey(clsid) + "\\LocalServer32", "");
    if (!v || v->empty()) return std::nullopt;
    return v;
}

// Example: `"C:\Program Files\app.exe"  /x a"b c"d` gives `C:\Program Files\app.exe`, `/x` and `ab
// cd`. Quotes toggle whether a space ends the word and are themselves dropped, runs of spaces
// separate words, an unclosed quote runs to the end, and `""` alone yields an empty word.
std::vector<std::string> SplitCommandLine(std::string_view s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        if (i >= s.size()) break;
        std::string word;
        bool quoted = false;
        while (i < s.size() && (quoted || s[i] != ' ')) {
            if (s[i] == '"')
                quoted = !quoted;
            else
                word.push_back(s[i]);
            ++i;
        }
        words.push_back(std::move(word));
    }
    return words;
}

HRESULT CLSIDFromProgID(std::string_view prog_id, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = GUID_NULL;
    if (!ValidProgId(prog_id)) return CO_E_CLASSSTRING;
    auto v = registry::GetString(HKEY_CLASSES_ROOT, std::string(prog_id) + "\\CLSID", "");
    auto g = v ? GuidFromString(*v) : std::nullopt;
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR prog_id, CLSID* clsid) {
    if (!prog_id) return E_INVALIDARG;
    return CLSIDFromProgID(com::Utf8FromWide(prog_id), clsid);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    if (!text) return E_INVALIDARG;
    std::string utf8 = com::Utf8FromWide(text);
    // The braced form is tried first; any other text is looked up as a ProgID, so a malformed GUID
    // ends as CO_E_CLASSSTRING.
    if (auto g = GuidFromString(utf8)) {
        *clsid = *g;
        return S_OK;
    }
    return CLSIDFromProgID(utf8, clsid);
}

HRESULT ProgIDFromCLSID(const CLSID& clsid, LPOLESTR* prog_id) {
    if (!prog_id) return E_POINTER;
    *prog_id = nullptr;
    auto v = registry::GetString(HKEY_CLASSES_ROOT, ClassKey(clsid) + "\\ProgID", "");
    // A class with no ProgID value, or an empty one, reports REGDB_E_CLASSNOTREG and leaves
    // *prog_id null.
    if (!v || v->empty()) return REGDB_E_CLASSNOTREG;
    *prog_id = BstrFromUtf8(*v);
    return *prog_id ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromCLSID(const CLSID& clsid, LPOLESTR* text) {
    if (!text) return E_POINTER;
    *text = BstrFromUtf8(GuidToString(clsid));
    return *text ? S_OK : E_OUTOFMEMORY;
}

}  // namespace pgh
