#pragma once
// The parsed arguments of one command and the streams it writes to. Options may stand anywhere
// among the positional arguments; "--" ends them.

#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pgh::cli {

struct TCliArgs {
    std::vector<std::string> Positional;
    std::map<std::string, std::string> Values;  // options that take a value: "--name" -> "Work"
    std::set<std::string> Flags;                // options without one: "--purge"
    std::map<std::string, std::vector<std::string>> Repeated;  // every value, for repeatable ones

    bool Has(const std::string& Flag) const { return Flags.count(Flag) > 0; }
    std::optional<std::string> Value(const std::string& Option) const {
        auto it = Values.find(Option);
        return it == Values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::vector<std::string> AllValues(const std::string& Option) const {
        auto it = Repeated.find(Option);
        return it == Repeated.end() ? std::vector<std::string>{} : it->second;
    }
};

struct TCliIo {
    std::ostream& Out;
    std::ostream& Err;
    bool ErrIsTerminal = false;  // progress bars only on a terminal
};

}  // namespace pgh::cli
