#include "runtime/services/resources.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <exception>
#include <map>
#include <tuple>

#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

// The tuple order compares the instance as a pointer first, so the same name and type in two
// modules are two separate entries.
struct Key {
    HINSTANCE instance;
    std::string name;  // upper case
    std::string type;  // upper case
    bool operator<(const Key& o) const {
        return std::tie(instance, name, type) < std::tie(o.instance, o.name, o.type);
    }
};

// A function-local static is built on first use, so registrations running from other modules'
// static initialisers find the table ready, whatever order those initialisers run in.
std::map<Key, std::string_view>& Resources() {
    static std::map<Key, std::string_view> resources;
    return resources;
}

// Both parts are upper-cased here and in every lookup, so "icon" and "ICON" give the same key;
// only ASCII letters change.
Key MakeKey(HINSTANCE instance, std::string_view name, std::string_view type) {
    return {instance, AsciiUpperCase(name), AsciiUpperCase(type)};
}

}  // namespace

// dli_fbase is the base address at which the object holding `address` is loaded, which is what
// serves as its instance.
HINSTANCE ModuleOfAddress(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

// Name and type are kept as copies so the destructor can rebuild the same key. A second
// registration with an equal key replaces the earlier view.
TResourceRegistration::TResourceRegistration(HINSTANCE Instance, const char* Name, const char* Type,
                                             const unsigned char* Data, std::size_t Size)
    : instance_(Instance), name_(Name), type_(Type) {
    Resources()[MakeKey(instance_, name_, type_)] =
        std::string_view(reinterpret_cast<const char*>(Data), Size);
}

TResourceRegistration::~TResourceRegistration() {
    Resources().erase(MakeKey(instance_, name_, type_));
}

std::optional<std::string_view> FindResourceData(HINSTANCE Instance, std::string_view ResName,
                                                 std::string_view ResType) {
    // A null instance, as ModuleOfAddress gives for an address in no module, is answered without a
    // lookup.
    if (Instance == nullptr) return std::nullopt;
    auto it = Resources().find(MakeKey(Instance, ResName, ResType));
    if (it == Resources().end()) return std::nullopt;
    return it->second;
}

bool ExtractRes(HINSTANCE Instance, const std::string& ResName, const std::string& ResType,
                const std::string& FileName) {
    try {
        std::optional<std::string_view> data = FindResourceData(Instance, ResName, ResType);
        if (!data) return false;
        std::FILE* f = std::fopen(FileName.c_str(), "wb");
        if (f == nullptr) return false;
        bool ok = std::fwrite(data->data(), 1, data->size(), f) == data->size();
        // The close result counts too, because buffered bytes may first fail to reach the file
        // when it is closed.
        ok = std::fclose(f) == 0 && ok;
        return ok;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::string> ReadResAddress(std::string_view Address) {
    constexpr std::string_view kScheme = "res://";
    if (Address.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    const std::string_view rest = Address.substr(kScheme.size());
    const std::size_t name_at = rest.rfind('/');
    if (name_at == std::string_view::npos || name_at == 0) return std::nullopt;
    const std::size_t type_at = rest.rfind('/', name_at - 1);
    if (type_at == std::string_view::npos || type_at == 0) return std::nullopt;
    const std::string module(rest.substr(0, type_at));
    const std::string_view type = rest.substr(type_at + 1, name_at - type_at - 1);
    const std::string_view name = rest.substr(name_at + 1);
    // Only a module named by its full path is loaded, never one found on the library path.
    if (module.front() != '/' || type.empty() || name.empty()) return std::nullopt;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    std::optional<std::string> bytes;
    link_map* map = nullptr;
    // l_ld is the module's dynamic section, an address inside the loaded image, so ModuleOfAddress
    // maps it to the instance its registrations used.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map)
        if (std::optional<std::string_view> data =
                FindResourceData(ModuleOfAddress(map->l_ld), name, type))
            bytes = std::string(*data);
    dlclose(handle);
    return bytes;
}

}  // namespace pgh
