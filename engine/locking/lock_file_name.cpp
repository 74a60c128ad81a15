#include "engine/locking/lock_file_name.h"

#include <algorithm>

namespace pgh {

std::string GetLockFileName(const std::string& database_path) {
    const std::size_t name_start = database_path.find_last_of('/') + 1;  // npos + 1 == 0
    const std::string dir = database_path.substr(0, name_start);
    std::string name = database_path.substr(name_start);

    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        std::string ext = name.substr(dot);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        });
        if (ext == ".udb") return dir + name.substr(0, dot) + ".lck";
    }
    // Dots become "_", the extension is appended again and then changed to ".lck"; which comes
    // to the dotless name followed by ".lck".
    std::replace(name.begin(), name.end(), '.', '_');
    return dir + name + ".lck";
}

}  // namespace pgh
