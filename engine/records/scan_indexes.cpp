/*
 * Answers unique-key checks and index order without stored trees, by reading every block of the
 * record store. LiveRecords keeps the live records of this table. CompareKeys walks an index's key
 * fields in order and decides on the first difference. FindKeyViolation and OrderedAddresses both
 * build on these two, and each call rereads the whole store.
 */
#include "engine/records/scan_indexes.h"

#include <algorithm>
#include <cstring>

#include "engine/errors/udb_error.h"
#include "engine/storage/base_io_interface.h"
#include "engine/storage/storage_layout.h"
#include "platform/text/ascii_case.h"

namespace pgh {

namespace {

// Three-way result, e.g. Sign(3, 7) is -1 and Sign(true, false) is 1.
int Sign(auto a, auto b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::vector<std::pair<uint32_t, TRecordBuffer>> TScanIndexes::LiveRecords() {
    std::vector<uint32_t> blocks;
    records_.ListBlocks(blocks);
    std::vector<std::pair<uint32_t, TRecordBuffer>> live;
    for (uint32_t address : blocks) {
        TRecordBuffer record(size_t(def_.RecordSize), 0);
        records_.ReadBlock(address, uint32_t(record.size()), record.data());
        if (IsLiveRecordOf(record, uint32_t(def_.TableID))) live.emplace_back(address, record);
    }
    return live;
}

int TScanIndexes::CompareKeys(const TInternalIndexDef& index, std::span<const uint8_t> a,
                              std::span<const uint8_t> b) const {
    for (const TKeyFieldItem* key : def_.KeyFieldsOf(index.IndexName)) {
        int result = 0;
        // A key item with no physical field compares the 32-bit little-endian value read directly
        // at RecBufOffset in each buffer.
        if (key->PhysicalFieldNo < 0) {
            result =
                Sign(GetLE32(a.data() + key->RecBufOffset), GetLE32(b.data() + key->RecBufOffset));
        } else {
            const TInternalFieldDef& field = def_.InternalFields.at(size_t(key->PhysicalFieldNo));
            // Copies are made because GetFieldValue takes a record buffer, not a span.
            TRecordBuffer ra(a.begin(), a.end()), rb(b.begin(), b.end());
            TFieldValue va = GetFieldValue(ra, field), vb = GetFieldValue(rb, field);
            if (IsNull(va) || IsNull(vb)) {
                // Null sorts before any value: null against 5 gives Sign(false, true) = -1, and
                // two nulls compare equal.
                result = Sign(!IsNull(va), !IsNull(vb));
            } else if (auto* s = std::get_if<std::string>(&va)) {
                // vb is read from the same field as va and is expected to hold the same
                // alternative; std::get throws otherwise.
                const std::string& t = std::get<std::string>(vb);
                result = key->CaseInsensitive ? AsciiCompareText(*s, t) : s->compare(t);
                result = Sign(result, 0);
            } else if (auto* w = std::get_if<std::u16string>(&va)) {
                const std::u16string& t = std::get<std::u16string>(vb);
                result = Sign(key->CaseInsensitive ? AsciiCompareText(*w, t) : w->compare(t), 0);
            } else if (auto* d = std::get_if<double>(&va)) {
                result = Sign(*d, std::get<double>(vb));
            } else if (auto* i = std::get_if<int64_t>(&va)) {
                result = Sign(*i, std::get<int64_t>(vb));
            } else {
                result = Sign(std::get<bool>(va), std::get<bool>(vb));
            }
        }
        // The sign is flipped per key field, so one index can mix ascending and descending parts.
        if (key->Descending) result = -result;
        if (result != 0) return result;
    }
    return 0;
}

std::string TScanIndexes::FindKeyViolation(std::span<const uint8_t> record, uint32_t address) {
    auto live = LiveRecords();
    for (const TInternalIndexDef& index : def_.InternalIndexDefs) {
        if (!index.Unique && !index.Primary) continue;
        // The hidden logical-record-number index is left out of the uniqueness check.
        if (index.IndexName == kLogicalRecNoIndexName && index.Hidden) continue;
        for (const auto& [other, bytes] : live)
            if (other != address && CompareKeys(index, record, bytes) == 0) return index.IndexName;
    }
    return {};
}

std::vector<uint32_t> TScanIndexes::OrderedAddresses(std::string_view index_name) {
    const TInternalIndexDef* index =
        index_name.empty() ? (def_.InternalIndexDefs.empty() ? nullptr : &def_.InternalIndexDefs[0])
                           : def_.FindIndex(index_name);
    if (!index) RaiseUdbError(9997, std::string(index_name), "TScanIndexes", "OrderedAddresses");
    auto live = LiveRecords();
    // Records equal on every key fall back to logical record number, giving duplicates a fixed
    // order.
    std::stable_sort(live.begin(), live.end(), [&](const auto& a, const auto& b) {
        int c = CompareKeys(*index, a.second, b.second);
        if (c != 0) return c < 0;
        return RecordLogicalNo(a.second) < RecordLogicalNo(b.second);
    });
    std::vector<uint32_t> out;
    for (const auto& entry : live) out.push_back(entry.first);
    return out;
}

}  // namespace pgh
