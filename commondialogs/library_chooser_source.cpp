/*
 * Adapts a library to the resource chooser as nodes of type, ID and name. Type 1 with ID 0 is the
 * root and resolves to the library's root category; other nodes are looked up by type and ID. Only
 * type-1 nodes have children, listed type 1 first and then type 0, in index order, with null
 * entries skipped.
 */
#include "commondialogs/library_chooser_source.h"

namespace pgh {

TLibraryChooserSource::TLibraryChooserSource(IPghLibrary* Library) : library_(Library) {}

TChooserNode TLibraryChooserSource::Root() {
    return {1, 0, library_->GetName()};
}

TPghResPtr TLibraryChooserSource::Resource(const TChooserNode& Node) {
    if (Node.ResType == 1 && Node.ID == 0) return TPghResPtr(library_->GetRootCategory());
    return library_->GetResByID(Node.ResType, Node.ID);
}

std::vector<TChooserNode> TLibraryChooserSource::Children(const TChooserNode& Parent) {
    std::vector<TChooserNode> children;
    if (Parent.ResType != 1) return children;
    TPghResPtr category = Resource(Parent);
    if (!category) return children;
    for (std::int32_t type : {1, 0}) {
        const std::int32_t count = category->GetResCount(type);
        for (std::int32_t i = 0; i < count; ++i)
            if (TPghResPtr child = category->GetSubResourceByIndex(type, i))
                children.push_back({type, child->GetID(), child->GetName()});
    }
    return children;
}

}  // namespace pgh
