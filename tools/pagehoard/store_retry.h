#pragma once
// Adding rows while other processes write the same library. When another process holds a
// table's lock past the engine's wait, the data service cancels the insert and answers with no
// new row and no error. Nothing was stored, so the add is simply tried again, a bounded number of
// times with a growing pause.

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "runtime/model/resource_interfaces.h"

namespace pgh::cli {

inline constexpr int kStoreAttempts = 150;  // about half a minute of pauses in all

// Calls Add() until it returns a resource; none after kStoreAttempts. Add may throw, which
// ends the attempts. The pauses vary at random, so that two processes that collided do not
// collide again in step.
template <class F>
TPghResPtr StoreWithRetries(F&& Add) {
    static thread_local std::minstd_rand random(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
        TPghResPtr res = Add();
        if (res || attempt == kStoreAttempts) return res;
        const int longest = std::min(10 * attempt, 400);
        std::this_thread::sleep_for(std::chrono::milliseconds(
            std::uniform_int_distribution<int>(longest / 4, longest)(random)));
    }
}

}  // namespace pgh::cli
