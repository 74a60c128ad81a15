#include "runtime/services/resources.h"

#include <dlfcn.h>

#include <cstdio>
#include <exception>
#include <map>
#include <tuple>

#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

struct Key {
    HINSTANCE instance;
    std::string name;  // upper case
    std::string type;  // upper case
    bool operator<(const Key& o) const {
        return std::tie(instance, name, type) < std::tie(o.instance, o.name, o.type);
    }
};

std::map<Key, std::string_view>& Resources() {
    static std::map<Key, std::string_view> resources;
    return resources;
}

Key MakeKey(HINSTANCE instance, std::string_view name, std::string_view type) {
    return {instance, AsciiUpperCase(name), AsciiUpperCase(type)};
}

}  // namespace

HINSTANCE ModuleOfAddress(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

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
        ok = std::fclose(f) == 0 && ok;
        return ok;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace pgh
