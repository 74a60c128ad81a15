#pragma once
// What the resource chooser needs of a library: its resources as a tree it can walk on demand.
// An adapter over the library object gives it to the chooser; tests give a fixed tree.

#include <cstdint>
#include <string>
#include <vector>

namespace pgh {

struct TChooserNode {
    std::int32_t ResType = 1;  // resource type code (0 article, 1 category, ...)
    std::int32_t ID = 0;
    std::u16string Name;

    bool operator==(const TChooserNode&) const = default;
};

class TResourceChooserSource {
  public:
    virtual ~TResourceChooserSource() = default;
    // The library's top level: the category with ID 0, named after the library.
    virtual TChooserNode Root() = 0;
    // The children of a category: its categories, then its articles, each in the library's order.
    virtual std::vector<TChooserNode> Children(const TChooserNode& Parent) = 0;
};

}  // namespace pgh
