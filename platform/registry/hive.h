#pragma once
// One registry hive in memory: a tree of keys, each with typed values, and its text form.
//
// Key names and value names are compared without regard to case by their "fold": every
// well-formed UTF-8 character is mapped to its simple Unicode upper case (so "a" and "A",
// "é" and "É", "σ", "ς" and "Σ" are the same name); bytes that are not well-formed UTF-8 are
// compared as they are. Subkeys enumerate in the byte order of their folds (that is, code point
// order of the upper-cased names); values in the order they were first written. Names keep the
// case they were first written with.
//
// A Hive is a plain value owned by whoever loaded it; it is not safe to share between threads
// without a lock.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"

namespace pgh::registry_internal {

// The comparison key of a key or value name (see above).
std::string FoldName(std::string_view name);

// Keys nest at most this deep, so that walking a tree (writing, freeing) stays within the stack.
inline constexpr std::size_t kMaxKeyDepth = 512;

// Splits a key path at '\'. One leading and one trailing '\' are ignored and the empty path is
// the root (no components). nullopt when a component is empty ("a\\b") or the path is deeper
// than kMaxKeyDepth.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path);

class HiveKey {
  public:
    explicit HiveKey(std::string name) : name_(std::move(name)) {}
    HiveKey(const HiveKey&) = delete;
    HiveKey& operator=(const HiveKey&) = delete;

    const std::string& name() const { return name_; }
    // Removes every subkey and value.
    void Clear();

    HiveKey* FindSubkey(std::string_view name) const;
    // The existing subkey of that name, or a new one created with this spelling.
    HiveKey* AddSubkey(std::string_view name, bool* created = nullptr);
    bool RemoveSubkey(std::string_view name);
    std::vector<std::string> SubkeyNames() const;
    // Subkeys in enumeration order.
    std::vector<const HiveKey*> Subkeys() const;

    const RegValue* FindValue(std::string_view name) const;
    // Writes a value; a value already there keeps its place and its spelling. Returns false
    // when the value was already there with the same type and data (nothing changed).
    bool PutValue(std::string_view name, const RegValue& value);
    bool RemoveValue(std::string_view name);
    const std::vector<std::pair<std::string, RegValue>>& values() const { return values_; }

  private:
    std::string name_;
    std::map<std::string, std::unique_ptr<HiveKey>> subkeys_;   // by fold: enumeration order
    std::vector<std::pair<std::string, RegValue>> values_;      // first-written order
    std::unordered_map<std::string, std::size_t> value_index_;  // fold -> place in values_
};

class Hive {
  public:
    Hive() : root_(std::string()) {}
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    HiveKey& root() { return root_; }
    const HiveKey& root() const { return root_; }
    void Clear() { root_.Clear(); }

    // The key at a split path, or null.
    HiveKey* Find(const std::vector<std::string>& path);
    // The key at a split path, creating what is missing; *created tells whether any key was
    // made.
    HiveKey* Create(const std::vector<std::string>& path, bool* created);
    // Removes the key and everything below it; false for the root or a missing key.
    bool Remove(const std::vector<std::string>& path);

  private:
    HiveKey root_;
};

// Where and why a hive text was rejected.
struct HiveParseError {
    std::size_t line = 0;  // 1-based; 0 for the file as a whole
    std::string reason;
};

// Reads the text form into `out` (which must be empty). On failure `out` holds whatever was
// read and must be discarded.
std::optional<HiveParseError> ParseHive(std::string_view text, Hive& out);
std::string SerializeHive(const Hive& hive);

}  // namespace pgh::registry_internal
