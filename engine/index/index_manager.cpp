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

[[noreturn]] void Internal(std::string detail, const char* operation) {
    RaiseUdbError(8581, std::move(detail), kComponent, operation);
}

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

std::unique_ptr<TIndexItem> TIndexManager::MakeItem(const TTableDef& def,
                                                    const TInternalIndexDef& index) {
    auto item = std::make_unique<TIndexItem>(def, index, *store_, code_page_);
    const uint32_t slot = static_cast<uint32_t>(index.IndexSequence);
    TTableHeader* header = header_;
    item->Tree().OnDepthChanged = [header, slot](uint16_t depth) {
        if (header) header->SetIndexDepth(slot, depth);
    };
    return item;
}

void TIndexManager::Open(const TTableDef& def, TBaseIOInterface& store, TTableHeader* header) {
    Close();
    def_ = def;
    store_ = &store;
    header_ = header;
    code_page_ = SystemCodePage();
    std::vector<const TInternalIndexDef*> indexes;
    for (const TInternalIndexDef& index : def_.InternalIndexDefs) indexes.push_back(&index);
    std::stable_sort(indexes.begin(), indexes.end(),
                     [](auto* a, auto* b) { return a->IndexSequence < b->IndexSequence; });
    try {
        for (const TInternalIndexDef* index : indexes) items_.push_back(MakeItem(def_, *index));
        for (int i = 0; i < Count(); ++i) {
            TIndexItem& item = Item(i);
            const uint32_t slot = static_cast<uint32_t>(item.Def().IndexSequence);
            const uint32_t root = header_ ? header_->IndexRoot(slot) : 0;
            if (root == 0) {
                item.CreateIndex();
                StoreSlot(i);
            } else {
                item.Attach(root, header_->IndexDepth(slot));
            }
        }
    } catch (...) {
        Close();
        throw;
    }
    current_ = items_.empty() ? nullptr : items_.front().get();
}

void TIndexManager::Close() {
    items_.clear();
    current_ = nullptr;
    store_ = nullptr;
    header_ = nullptr;
}

TIndexItem* TIndexManager::FindIndex(std::string_view name) {
    for (auto& item : items_)
        if (AsciiSameText(item->Name(), name)) return item.get();
    return nullptr;
}

TIndexItem* TIndexManager::FindIndexForFields(std::string_view fields) {
    const std::vector<std::string> names = SplitNames(fields);
    if (names.empty()) return nullptr;
    for (auto& item : items_) {
        const auto& keys = item->Format().Fields();
        if (keys.size() < names.size()) continue;
        bool match = true;
        for (size_t i = 0; i < names.size() && match; ++i)
            match = !keys[i].Hidden && AsciiSameText(keys[i].FieldName, names[i]);
        if (match) return item.get();
    }
    return nullptr;
}

void TIndexManager::SetCurrentIndexName(std::string_view name, bool allow_hidden) {
    if (name.empty()) {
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
    if (!header_) return;
    for (auto& item : items_) {
        const uint32_t slot = static_cast<uint32_t>(item->Def().IndexSequence);
        item->Attach(header_->IndexRoot(slot), header_->IndexDepth(slot));
    }
}

void TIndexManager::StoreSlot(int i) {
    if (!header_) return;
    TIndexItem& item = Item(i);
    const uint32_t slot = static_cast<uint32_t>(item.Def().IndexSequence);
    header_->SetIndexRoot(slot, item.Root());
    header_->SetIndexDepth(slot, item.Depth());
}

void TIndexManager::WriteIndexHeaders() {
    for (int i = 0; i < Count(); ++i) StoreSlot(i);
}

void TIndexManager::InvalidateInternalBuffers() {
    for (auto& item : items_) item->InvalidateInternalBuffers();
}

void TIndexManager::SetStringCompare(TSortOrder order, unsigned code_page) {
    def_.SortOrder = order;
    code_page_ = code_page;
    for (auto& item : items_) item->SetStringCompare(order, code_page);
}

TIndexItem& TIndexManager::AddIndex(const TTableDef& def, const TInternalIndexDef& index) {
    if (!store_) Internal("Index not found", "TIndexManager.AddIndex");
    if (FindIndex(index.IndexName)) Internal("Index already exists", "TIndexManager.AddIndex");
    def_ = def;
    auto item = MakeItem(def_, index);
    item->SetStringCompare(def_.SortOrder, code_page_);
    item->CreateIndex();
    items_.push_back(std::move(item));
    StoreSlot(Count() - 1);
    return *items_.back();
}

void TIndexManager::DropIndex(std::string_view name) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const auto& item) { return AsciiSameText(item->Name(), name); });
    if (it == items_.end()) Internal("Index not found", "TIndexManager.DropIndex");
    (*it)->DeleteIndex();
    if (header_) {
        const uint32_t slot = static_cast<uint32_t>((*it)->Def().IndexSequence);
        header_->SetIndexRoot(slot, 0);
        header_->SetIndexDepth(slot, 0);
    }
    const bool was_current = current_ == it->get();
    items_.erase(it);
    if (was_current) current_ = items_.empty() ? nullptr : items_.front().get();
}

void TIndexManager::CreateIndexes() {
    for (int i = 0; i < Count(); ++i) {
        Item(i).CreateIndex();
        StoreSlot(i);
    }
}

void TIndexManager::EmptyIndexes() {
    for (int i = 0; i < Count(); ++i) {
        Item(i).EmptyIndex();
        StoreSlot(i);
    }
}

void TIndexManager::CheckRecord(std::span<const uint8_t> record) const {
    if (static_cast<int>(record.size()) < def_.RecordSize)
        Internal("Invalid key size: " + std::to_string(record.size()), "TIndexManager");
}

std::optional<std::string> TIndexManager::FindKeyViolation(std::span<const uint8_t> record,
                                                           uint32_t address) {
    CheckRecord(record);
    for (auto& item : items_) {
        if (!item->Unique()) continue;
        const uint32_t holder = item->FindKeyHolder(item->CreateKeyBuffer(record));
        if (holder != 0 && holder != address) return item->Name();
    }
    return std::nullopt;
}

void TIndexManager::InsertKeys(std::span<const uint8_t> record, uint32_t address) {
    CheckRecord(record);
    std::vector<TKeyBuffer> keys;
    for (auto& item : items_) keys.push_back(item->CreateKeyBuffer(record));
    for (int i = 0; i < Count(); ++i) {
        if (Item(i).InsertKey(keys[static_cast<size_t>(i)], address)) continue;
        for (int j = 0; j < i; ++j) Item(j).DeleteKey(keys[static_cast<size_t>(j)], address);
        Internal("Failed to add key to Index " + Item(i).Name(), "TIndexManager.InsertKeys");
    }
}

void TIndexManager::DeleteKeys(std::span<const uint8_t> record, uint32_t address) {
    CheckRecord(record);
    std::string failed;
    bool any_failed = false;
    for (auto& item : items_) {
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
    const std::vector<int> changed = ChangedIndexes(old_record, new_record);
    // Indexes already switched to the new key, put back if a later one fails.
    std::vector<int> done;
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
