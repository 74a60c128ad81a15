// The cost of committing: a transaction of 1000 inserted rows (an auto-increment key, a unique
// name, an indexed number and a 300-byte blob), and single-row inserts that each commit on their
// own. Every run starts from a fresh database file in the given folder (default: the current
// one; use a folder on a real disk, since the commit's syncs are what is measured). Prints the
// median and the best of the runs.
//
// Usage: commit_cost [folder] [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/connection/database_connection.h"
#include "engine/records/table_cursor.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void AddRow(pgh::TTableCursor& cursor, int i) {
    cursor.Append();
    cursor.SetFieldValue("Name", "row " + std::to_string(i));
    cursor.SetFieldValue("Size", int64_t(i % 97));
    std::vector<uint8_t> body(300, uint8_t('a' + i % 26));
    cursor.SetBlobValue("Body", body);
    cursor.Post();
}

std::unique_ptr<pgh::TDatabaseConnection> FreshDatabase(const fs::path& file) {
    fs::remove(file);
    auto db = std::make_unique<pgh::TDatabaseConnection>(file.string());
    db->CreateDatabase();
    db->Connect();
    db->CreateTable("Rows",
                    {{"ID", pgh::TFieldType::ftAutoInc, 0, true},
                     {"Name", pgh::TFieldType::ftString, 40},
                     {"Size", pgh::TFieldType::ftInteger},
                     {"Body", pgh::TFieldType::ftBlob}},
                    {{"ixID", "ID", pgh::ixPrimary | pgh::ixUnique},
                     {"ixName", "Name", pgh::ixUnique},
                     {"ixSize", "Size", 0}});
    return db;
}

struct Stats {
    double median, best;
};

Stats Summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front()};
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path();
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    fs::path file = folder / "commit_cost.pgl";

    std::vector<double> whole, commit, single;
    for (int run = 0; run < runs; ++run) {
        auto db = FreshDatabase(file);
        {
            pgh::TTableCursor cursor(db->OpenTable("Rows"));
            // Some rows first, so the transaction also overwrites pages that exist.
            for (int i = 0; i < 200; ++i) AddRow(cursor, 100000 + i);
            auto start = Clock::now();
            db->StartTransaction();
            for (int i = 0; i < 1000; ++i) AddRow(cursor, i);
            auto before_commit = Clock::now();
            db->Commit();
            auto end = Clock::now();
            whole.push_back(Ms(end - start));
            commit.push_back(Ms(end - before_commit));

            const int kSingles = 50;
            start = Clock::now();
            for (int i = 0; i < kSingles; ++i) AddRow(cursor, 200000 + i);
            single.push_back(Ms(Clock::now() - start) / kSingles);
        }
        db->Disconnect();
    }
    fs::remove(file);

    Stats w = Summarize(whole), c = Summarize(commit), s = Summarize(single);
    std::printf("runs: %d, folder: %s\n", runs, folder.c_str());
    std::printf("1000-row insert transaction, whole:   median %8.2f ms  best %8.2f ms\n", w.median,
                w.best);
    std::printf("1000-row insert transaction, commit:  median %8.2f ms  best %8.2f ms\n", c.median,
                c.best);
    std::printf("single-row insert with its own commit: median %8.3f ms  best %8.3f ms\n", s.median,
                s.best);
    return 0;
}
