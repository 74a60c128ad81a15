#pragma once
// Adding rows while other processes write the same library. When another process holds a
// table's lock past the engine's wait, the data service cancels the insert and answers with no
// new row and no error. Nothing was stored, so the add is simply tried again, a bounded number of
// times with a growing pause.

#include <algorithm>
#include <chrono>
#include <thread>

#include "runtime/model/resource_interfaces.h"

namespace pgh::cli {

inline constexpr int kStoreAttempts = 40;  // about four seconds of pauses in all

// Calls Add() until it returns a resource; none after kStoreAttempts. Add may throw, which
// ends the attempts.
template <class F>
TPghResPtr StoreWithRetries(F&& Add) {
    for (int attempt = 1;; ++attempt) {
        TPghResPtr res = Add();
        if (res || attempt == kStoreAttempts) return res;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5 * attempt, 200)));
    }
}

}  // namespace pgh::cli
