#pragma once
// Resources embedded in our modules, and their extraction to files.
//
// A module (the program or one of its shared objects) is named by its instance: the address at
// which it is loaded. Files are embedded at build time with pgh_embed_resources (CMake); each
// becomes a byte array that registers itself under its name and type for the module it is
// linked into, while that module is loaded. Names and types are compared without regard to
// ASCII case.
//
// Thread: registration happens while modules load; lookups from any one thread at a time.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pgh {

using HINSTANCE = const void*;

// The instance of the module that holds `address`; null when it is in none.
HINSTANCE ModuleOfAddress(const void* address);

namespace {
// The instance of the module this is compiled into (each module has its own copy).
inline HINSTANCE HInstance() {
    static const char anchor = 0;
    return ModuleOfAddress(&anchor);
}
}  // namespace

// Registers a resource for its module's lifetime; the bytes stay owned by the module.
class TResourceRegistration {
  public:
    TResourceRegistration(HINSTANCE Instance, const char* Name, const char* Type,
                          const unsigned char* Data, std::size_t Size);
    ~TResourceRegistration();
    TResourceRegistration(const TResourceRegistration&) = delete;
    TResourceRegistration& operator=(const TResourceRegistration&) = delete;

  private:
    HINSTANCE instance_;
    std::string name_, type_;
};

// The bytes of a resource; nullopt when the module has none of that name and type.
std::optional<std::string_view> FindResourceData(HINSTANCE Instance, std::string_view ResName,
                                                 std::string_view ResType);

// Writes the resource to FileName (replacing it); false when there is no such resource or the
// file cannot be written completely. Never throws.
bool ExtractRes(HINSTANCE Instance, const std::string& ResName, const std::string& ResType,
                const std::string& FileName);

// The bytes of the resource a "res://" address names: "res://" + the module file's absolute path
// + "/" + type + "/" + name, as the browser menu entries carry them (ie_menu.h). The module is
// loaded for the call. nullopt when the address is not of that shape, the module cannot be
// loaded or has no such resource. Never throws.
std::optional<std::string> ReadResAddress(std::string_view Address);

}  // namespace pgh
