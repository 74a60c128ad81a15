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

namespace pgh {

inline constexpr int kStoreAttempts = 40;
inline constexpr int kAttemptsPerConnection = 8;

// Calls Add() until it returns a resource; none after kStoreAttempts. Add may throw, which
// ends the attempts. The pauses vary at random, so that two processes that collided do not
// collide again in step. Every kAttemptsPerConnection failures Library's connection is closed
// and opened anew, so a long wait never rests on one connection's view of the file.
template <class F>
TPghResPtr StoreWithRetries(IPghLibrary* Library, F&& Add) {
    static thread_local std::minstd_rand random(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
        TPghResPtr res = Add();
        if (res || attempt == kStoreAttempts) return res;
        if (Library && attempt % kAttemptsPerConnection == 0) {
            Library->CloseDatabase();
            Library->ConnectDataBase();
        }
        const int longest = std::min(10 * attempt, 400);
        std::this_thread::sleep_for(std::chrono::milliseconds(
            std::uniform_int_distribution<int>(longest / 4, longest)(random)));
    }
}

}  // namespace pgh
