/*
 * Keeps every index of one open table in step with the table's records and with the slots that
 * store each tree's root and depth. OpenWith builds one TIndexItem per index definition in
 * IndexSequence order. It attaches each item to its stored root, or creates an empty tree where
 * the slot holds 0. Slots are read and written through the table header when there is one,
 * otherwise through the in-memory TIndexRootSlots, and a callback writes each depth change to its
 * slot at once. The record operations build each index's key from the record buffer; InsertKeys
 * and UpdateKeys take back what they changed before raising the internal error.
 */
#include "engine/index/index_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/errors/udb_error.h"
#include "engine/storage/base_io_interface.h"
#include "engine/storage/table_header.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TIndexManager";

// Raises kErrInternal under this component and never returns, so callers need no return after it.
[[noreturn]] void Internal(std::string detail, const char* operation) {
    RaiseUdbError(kErrInternal, std::move(detail), kComponent, operation);
}

// Splits a ';'-separated list, trimming each name and dropping empty pieces: "Name; City;" gives
// {"Name", "City"}, and an empty list gives none. The loop runs while start <= size so that the
// piece after the last separator is still read.
std::vector<std::string> SplitNames(std::string_view list) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view piece = AsciiTrim(list.substr(start, end - start));
        if (!piece.empty()) names.emplace_back(piece);
        start = end + 1;
    }
    return names;
}

}  // namespace

// The header takes precedence over the in-memory slots; a slot past the end of the vectors, or no
// storage at all, reads as root 0, which Open treats as a tree still to be created.
uint32_t TIndexManager::SlotRoot(uint32_t slot) const {
    if (header_) return header_->IndexRoot(slot);
    return slots_ && slot < slots_->roots.size() ? slots_->roots[slot] : 0;
}

uint16_t TIndexManager::SlotDepth(uint32_t slot) const {
    if (header_) return header_->IndexDepth(slot);
    return slots_ && slot < slots_->depths.size() ? slots_->depths[slot] : 0;
}

// Writes to whichever storage SlotRoot reads from; the in-memory vectors grow with zeros so a slot
// beyond their end can be set. With neither storage the call does nothing.
void TIndexManager::SetSlot(uint32_t slot, uint32_t root, uint16_t depth) {
    if (header_) {
        header_->SetIndexRoot(slot, root);
        header_->SetIndexDepth(slot, depth);
    } else if (slots_) {
        if (slots_->roots.size() <= slot) slots_->roots.resize(slot + 1, 0);
        if (slots_->depths.size() <= slot) slots_->depths.resize(slot + 1, 0);
        slots_->roots[slot] = root;
        slots_->depths[slot] = depth;
    }
}

// Every item shares the manager's change stamp. The depth callback captures this and the raw item
// pointer; both stay valid while the item lives, since the manager owns it in items_ and cannot be
// copied or moved.
std::unique_ptr<TIndexItem> TIndexManager::MakeItem(const TTableDef& def,
                                                    const TInternalIndexDef& index) {
    auto item = std::make_unique<TIndexItem>(def, index, *store_, code_page_);
    item->Tree().SetChangeStamp(stamp_);
    // The slot is the index's IndexSequence, not its position in items_.
    const uint32_t slot = static_cast<uint32_t>(index.IndexSequence);
    TIndexItem* raw = item.get();
    item->Tree().OnDepthChanged = [this, slot, raw](uint16_t depth) {
        SetSlot(slot, raw->Root(), depth);
    };
    return item;
}

void TIndexManager::Open(const TTableDef& def, TBaseIOInterface& store, TTableHeader* header) {
    OpenWith(def, store, header, nullptr);
}

void TIndexManager::Open(const TTableDef& def, TBaseIOInterface& store, TIndexRootSlots& slots) {
    OpenWith(def, store, nullptr, &slots);
}

void TIndexManager::OpenWith(const TTableDef& def, TBaseIOInterface& store, TTableHeader* header,
                             TIndexRootSlots* slots) {
    // Closing first makes a reopen drop the previous table's items, slots and stamp.
    Close();
    def_ = def;
    store_ = &store;
    header_ = header;
    slots_ = slots;
    code_page_ = SystemCodePage();
    // The stamp is keyed by the header, the slots or, when there are neither, the store, so
    // managers opened over the same table storage share one change counter.
    const void* table_key = header  ? static_cast<const void*>(header)
                            : slots ? static_cast<const void*>(slots)
                                    : static_cast<const void*>(&store);
    stamp_ = AcquireChangeStamp(table_key);
    std::vector<const TInternalIndexDef*> indexes;
    for (const TInternalIndexDef& index : def_.InternalIndexDefs) indexes.push_back(&index);
    // stable_sort keeps definition order among indexes with equal sequences.
    std::stable_sort(indexes.begin(), indexes.end(),
                     [](auto* a, auto* b) { return a->IndexSequence < b->IndexSequence; });
    try {
        for (const TInternalIndexDef* index : indexes) items_.push_back(MakeItem(def_, *index));
        for (int i = 0; i < Count(); ++i) {
            TIndexItem& item = Item(i);
            const uint32_t slot = static_cast<uint32_t>(item.Def().IndexSequence);
            const uint32_t root = SlotRoot(slot);
            // A zero root means a new table: the tree is created and its root and depth are stored
            // straight away.
            if (root == 0) {
                item.CreateIndex();
                StoreSlot(i);
            } else {
                item.Attach(root, SlotDepth(slot));
            }
        }
    } catch (...) {
        // A failure part way through leaves the manager closed rather than holding only some of
        // its indexes.
        Close();
        throw;
    }
    // The first index in sequence order is current until SetCurrentIndexName chooses another.
    current_ = items_.empty() ? nullptr : items_.front().get();
}

void TIndexManager::Close() {
    items_.clear();
    current_ = nullptr;
    store_ = nullptr;
    header_ = nullptr;
    slots_ = nullptr;
    stamp_.reset();
}

TIndexItem* TIndexManager::FindIndex(std::string_view name) {
    for (auto& item : items_)
        if (AsciiSameText(item->Name(), name)) return item.get();
    return nullptr;
}

TIndexItem* TIndexManager::FindIndexForFields(std::string_view fields,
                                              std::optional<bool> case_insensitive) {
    // Matches by prefix: "Name;City" matches an index keyed on Name, City, Zip but not one keyed
    // on City, Name. A hidden key field never matches. The case test applies only to variable-type
    // fields, so a numeric leading field passes whatever case_insensitive asks.
    const std::vector<std::string> names = SplitNames(fields);
    if (names.empty()) return nullptr;
    for (auto& item : items_) {
        const auto& keys = item->Format().Fields();
        if (keys.size() < names.size()) continue;
        bool match = true;
        for (size_t i = 0; i < names.size() && match; ++i)
            match = !keys[i].Hidden && AsciiSameText(keys[i].FieldName, names[i]) &&
                    (!case_insensitive || !IsVariableFieldType(keys[i].DataType) ||
                     keys[i].CaseInsensitive == *case_insensitive);
        if (match) return item.get();
    }
    return nullptr;
}

void TIndexManager::SetCurrentIndexName(std::string_view name, bool allow_hidden) {
    if (name.empty()) {
        // An index with the empty name is preferred; otherwise the first one, or nullptr when
        // there are no indexes.
        current_ = FindIndex("");
        if (!current_ && !items_.empty()) current_ = items_.front().get();
        return;
    }
    TIndexItem* item = FindIndex(name);
    if (!item) Internal("Index not found " + std::string(name), "TIndexManager.SetCurrentIndex");
    if (item->Def().Hidden && !allow_hidden)
        Internal("Attempting to access a hidden index", "TIndexManager.SetCurrentIndex");
    current_ = item;
}

void TIndexManager::ReadIndexHeaders() {
    // With no header or slots the items' own roots are the only copy, so there is nothing to read.
    if (!header_ && !slots_) return;
    for (auto& item : items_) {
        const uint32_t slot = static_cast<uint32_t>(item->Def().IndexSequence);
        // Unlike Open, this attaches a zero root as it is rather than replacing it with a new
        // tree.
        item->Attach(SlotRoot(slot), SlotDepth(slot));
    }
}

void TIndexManager::StoreSlot(int i) {
    TIndexItem& item = Item(i);
    SetSlot(static_cast<uint32_t>(item.Def().IndexSequence), item.Root(), item.Depth());
}

void TIndexManager::WriteIndexHeaders() {
    for (int i = 0; i < Count(); ++i) StoreSlot(i);
}

void TIndexManager::InvalidateInternalBuffers() {
    for (auto& item : items_) item->InvalidateInternalBuffers();
}

void TIndexManager::SetStringCompare(TSortOrder order, unsigned code_page) {
    // Kept in def_ and code_page_ so that an index added later by AddIndex compares strings the
    // same way.
    def_.SortOrder = order;
    code_page_ = code_page;
    for (auto& item : items_) item->SetStringCompare(order, code_page);
}

TIndexItem& TIndexManager::AddIndex(const TTableDef& def, const TInternalIndexDef& index) {
    if (!store_) Internal("Index not found", "TIndexManager.AddIndex");
    if (FindIndex(index.IndexName)) Internal("Index already exists", "TIndexManager.AddIndex");
    // def_ is replaced by the definition that already includes the new index.
    def_ = def;
    auto item = MakeItem(def_, index);
    item->SetStringCompare(def_.SortOrder, code_page_);
    item->CreateIndex();
    // Appended after the existing items whatever its IndexSequence; its slot is still its own
    // sequence.
    items_.push_back(std::move(item));
    StoreSlot(Count() - 1);
    return *items_.back();
}

void TIndexManager::DropIndex(std::string_view name) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const auto& item) { return AsciiSameText(item->Name(), name); });
    if (it == items_.end()) Internal("Index not found", "TIndexManager.DropIndex");
    (*it)->DeleteIndex();
    // The slot is cleared after the nodes are released, so it reads as root 0 from then on.
    SetSlot(static_cast<uint32_t>((*it)->Def().IndexSequence), 0, 0);
    const bool was_current = current_ == it->get();
    items_.erase(it);
    // When the dropped index was current, the first remaining one becomes current.
    if (was_current) current_ = items_.empty() ? nullptr : items_.front().get();
}

void TIndexManager::CreateIndexes() {
    for (int i = 0; i < Count(); ++i) {
        Item(i).CreateIndex();
        // Stored after each creation, because the new tree has a new root.
        StoreSlot(i);
    }
}

void TIndexManager::EmptyIndexes() {
    for (int i = 0; i < Count(); ++i) {
        Item(i).EmptyIndex();
        // Emptying keeps the root but can change the depth, so the slot is rewritten.
        StoreSlot(i);
    }
}

void TIndexManager::EmptyIndex(std::string_view name) {
    for (int i = 0; i < Count(); ++i) {
        if (!AsciiSameText(Item(i).Name(), name)) continue;
        Item(i).EmptyIndex();
        StoreSlot(i);
        return;
    }
    Internal("Index not found", "TIndexManager.EmptyIndex");
}

void TIndexManager::ReIndex(
    const std::function<bool(std::vector<uint8_t>& record, uint32_t& address)>& next_record) {
    // Starts from empty indexes; keys inserted before a failure stay in place when the raise
    // leaves the loop.
    EmptyIndexes();
    std::vector<uint8_t> record;
    uint32_t address = 0;
    while (next_record(record, address)) {
        CheckRecord(record);
        for (auto& item : items_)
            if (!item->InsertKey(item->CreateKeyBuffer(record), address))
                Internal("Failed to add key to Index " + item->Name(), "TIndexManager.ReIndex");
    }
}

void TIndexManager::CheckRecord(std::span<const uint8_t> record) const {
    // Only a record shorter than RecordSize is rejected.
    if (static_cast<int>(record.size()) < def_.RecordSize)
        Internal("Invalid key size: " + std::to_string(record.size()), "TIndexManager");
}

std::optional<std::string> TIndexManager::FindKeyViolation(std::span<const uint8_t> record,
                                                           uint32_t address) {
    CheckRecord(record);
    for (auto& item : items_) {
        // Non-unique indexes may hold duplicates, so only unique and primary ones are checked.
        if (!item->Unique()) continue;
        const uint32_t holder = item->FindKeyHolder(item->CreateKeyBuffer(record));
        // A holder equal to address is the record itself, so an update that keeps its key is no
        // violation; with address 0 any holder counts.
        if (holder != 0 && holder != address) return item->Name();
    }
    return std::nullopt;
}

void TIndexManager::InsertKeys(std::span<const uint8_t> record, uint32_t address) {
    CheckRecord(record);
    std::vector<TKeyBuffer> keys;
    // All keys are built before any tree changes, so an error while building a key leaves every
    // index untouched.
    for (auto& item : items_) keys.push_back(item->CreateKeyBuffer(record));
    for (int i = 0; i < Count(); ++i) {
        if (Item(i).InsertKey(keys[static_cast<size_t>(i)], address)) continue;
        // Takes this record's key back out of the indexes already done, then raises; the index
        // that refused the key was not changed.
        for (int j = 0; j < i; ++j) Item(j).DeleteKey(keys[static_cast<size_t>(j)], address);
        Internal("Failed to add key to Index " + Item(i).Name(), "TIndexManager.InsertKeys");
    }
}

void TIndexManager::DeleteKeys(std::span<const uint8_t> record, uint32_t address) {
    CheckRecord(record);
    std::string failed;
    bool any_failed = false;
    for (auto& item : items_) {
        // Keeps deleting after a failure so every index is tried; only the first failing index's
        // name is kept for the message.
        if (item->DeleteKey(item->CreateKeyBuffer(record), address) || any_failed) continue;
        any_failed = true;
        failed = item->Name();
    }
    if (any_failed)
        Internal("Failed to delete key from Index " + failed, "TIndexManager.DeleteKeys");
}

std::vector<int> TIndexManager::ChangedIndexes(std::span<const uint8_t> old_record,
                                               std::span<const uint8_t> new_record) {
    CheckRecord(old_record);
    CheckRecord(new_record);
    std::vector<int> changed;
    for (int i = 0; i < Count(); ++i)
        if (Item(i).CreateKeyBuffer(old_record).bytes != Item(i).CreateKeyBuffer(new_record).bytes)
            changed.push_back(i);
    return changed;
}

void TIndexManager::UpdateKeys(std::span<const uint8_t> old_record,
                               std::span<const uint8_t> new_record, uint32_t address) {
    // Only indexes whose key bytes differ are touched; the others keep their entry.
    const std::vector<int> changed = ChangedIndexes(old_record, new_record);
    // Indexes already switched to the new key, put back if a later one fails.
    std::vector<int> done;
    // Switches each finished index back from the new key to the old one.
    auto undo = [&]() {
        for (int i : done) {
            TIndexItem& item = Item(i);
            item.DeleteKey(item.CreateKeyBuffer(new_record), address);
            item.InsertKey(item.CreateKeyBuffer(old_record), address);
        }
    };
    for (int i : changed) {
        TIndexItem& item = Item(i);
        const TKeyBuffer old_key = item.CreateKeyBuffer(old_record);
        if (!item.DeleteKey(old_key, address)) {
            undo();
            Internal("Key not found in Index - " + item.Name(), "TIndexManager.UpdateKeys");
        }
        if (!item.InsertKey(item.CreateKeyBuffer(new_record), address)) {
            // The old key goes back into this index first: it was deleted above, but this index is
            // not yet in done, so undo would not restore it.
            item.InsertKey(old_key, address);
            undo();
            Internal("Unexpected key violation on update- Index " + item.Name(),
                     "TIndexManager.UpdateKeys");
        }
        done.push_back(i);
    }
}

std::optional<std::string> TIndexManager::FindMissingKey(std::span<const uint8_t> record,
                                                         uint32_t address) {
    CheckRecord(record);
    for (auto& item : items_)
        if (!item->HasEntry(item->CreateKeyBuffer(record), address)) return item->Name();
    return std::nullopt;
}

}  // namespace pgh
