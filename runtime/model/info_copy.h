#pragma once
// Deep copies of the info records, for operations that hand out a copy of a cached record.

#include "dataservice/interface/info_layout.h"

namespace pgh {

// Frees *To's strings and fills it with a copy of From (new strings, owned by *To's holder).
template <class T>
void CopyInfo(const T& From, T* To) {
    const auto fields = InfoFields<T>();
    ClearInfoRecord(To, sizeof(T), fields);
    for (const TInfoField& f : fields) WriteInfoField(To, f, ReadInfoField(&From, f));
}

}  // namespace pgh
