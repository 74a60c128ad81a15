#pragma once
// TLibraryChooserSource: the resource chooser's view of a library object: the top level, then
// each category's subcategories and articles as the object model lists them (the recycle bin
// is not offered). Holds the library for its lifetime. Thread: the user-interface thread.

#include "commondialogs/resource_source.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh {

class TLibraryChooserSource final : public TResourceChooserSource {
  public:
    explicit TLibraryChooserSource(IPghLibrary* Library);

    TChooserNode Root() override;
    std::vector<TChooserNode> Children(const TChooserNode& Parent) override;
    // The resource a node stands for: the top-level category for the root.
    TPghResPtr Resource(const TChooserNode& Node);

  private:
    ComPtr<IPghLibrary> library_;
};

}  // namespace pgh
