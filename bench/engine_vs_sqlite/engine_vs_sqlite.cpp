// engine_vs_sqlite: the same workload against the engine and against SQLite (default settings,
// and again with synchronous=OFF), printing per phase the times, their ratio, the peak resident
// memory while the phase ran and the file sizes after it.
//
//   engine_vs_sqlite [--dir FOLDER] [--rows N] [--lookups N] [--updates N] [--blobs N]
//
// Its files ("engine_vs_sqlite_*" in FOLDER, /tmp by default) are removed when it ends, and files
// of that name that an earlier, stopped run left are replaced; runs at the same time need
// folders of their own.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine_vs_sqlite/workloads.h"
#include "engine/errors/udb_error.h"

namespace pgh::bench {
namespace {

// Samples the resident set size every millisecond while a phase runs.
class TMemorySampler {
  public:
    // The thread starts running Run at once, which is why stop_ and peak_ are declared before
    // thread_: members are built in declaration order, so both atomics exist before the thread
    // first reads them.
    TMemorySampler() : thread_([this] { Run(); }) {}
    // Setting stop_ ends Run's loop within about one millisecond sleep, and join waits for that
    // last pass, so the sampler must outlive every phase it measures.
    ~TMemorySampler() {
        stop_ = true;
        thread_.join();
    }
    // Each phase's peak starts from what the process already holds, not from an earlier phase's
    // high.
    void Reset() { peak_ = Current(); }
    // Reading Current once more catches growth since the last 1 ms sample, such as a spike at the
    // very end of a short phase.
    uint64_t Peak() const { return std::max<uint64_t>(peak_, Current()); }
    // The second field of statm is the resident size in pages; for example 2560 pages of 4096
    // bytes give 10 MiB. If the file cannot be read both values stay 0 and so does the result.
    static uint64_t Current() {
        std::ifstream statm("/proc/self/statm");
        uint64_t size = 0, resident = 0;
        statm >> size >> resident;
        return resident * uint64_t(sysconf(_SC_PAGESIZE));
    }

  private:
    void Run() {
        while (!stop_) {
            uint64_t now = Current();
            uint64_t seen = peak_;
            // The compare-exchange only ever raises peak_; when it fails, seen is reloaded with
            // the current value (perhaps just lowered by Reset), and the loop stores now only if
            // it is still larger.
            while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> peak_{0};
    std::thread thread_;
};

// RunAll's results travel from the child to the parent as raw bytes through a pipe, so this struct
// has to stay plain data with no strings, pointers or owning members.
struct TPhaseResult {
    bool Ran = false;
    double Seconds = 0;
    uint64_t PeakBytes = 0;
    uint64_t FileBytes = 0;
    uint64_t Checksum = 0;
};

// A missing file counts as 0 bytes, so the total is the main file plus any journal or WAL found
// beside it.
uint64_t FileSize(const std::string& path) {
    struct stat st;
    uint64_t total = ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    // SQLite's journal or WAL, when one is left.
    for (const char* suffix : {"-journal", "-wal"})
        if (::stat((path + suffix).c_str(), &st) == 0) total += uint64_t(st.st_size);
    return total;
}

// The order must match the cases of RunAll's switch, and kPhases must equal the number of names.
const char* kPhaseNames[] = {"a insert rows (1 transaction)", "b full scan",
                             "c point look-ups, cursor",      "c point look-ups, SQL text",
                             "d updates (1 transaction)",     "e LIKE '%x%' scan",
                             "f 1 MB blobs write + read"};
constexpr int kPhases = 7;

std::vector<TPhaseResult> RunAll(IWorkload& work, const std::string& path, const TSizes& sizes,
                                 TMemorySampler& memory) {
    std::vector<TPhaseResult> results(kPhases);
    // Every side gets the same counts and seeds, so the engine and SQLite sides can be compared
    // phase by phase through their checksums.
    std::vector<int> lookups = RandomIds(sizes.Lookups, sizes.Rows, 7);
    std::vector<int> updates = RandomIds(sizes.Updates, sizes.Rows, 11);
    work.Open(path);
    for (int phase = 0; phase < kPhases; ++phase) {
        TPhaseResult& r = results[size_t(phase)];
        memory.Reset();
        auto start = std::chrono::steady_clock::now();
        // Ran defaults to true; only the SQL look-up and LIKE phases can turn it false, when the
        // workload returns false.
        r.Ran = true;
        switch (phase) {
            case 0:
                r.Checksum = work.InsertRows();
                break;
            case 1:
                r.Checksum = work.FullScan();
                break;
            case 2:
                r.Checksum = work.CursorLookups(lookups);
                break;
            case 3:
                r.Ran = work.SqlLookups(lookups, &r.Checksum);
                break;
            case 4:
                r.Checksum = work.Updates(updates);
                break;
            case 5:
                r.Ran = work.LikeScan(&r.Checksum);
                break;
            case 6:
                r.Checksum = work.BigBlobs();
                break;
        }
        r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.PeakBytes = memory.Peak();
        // The size is taken after every phase, so it follows the file as the workload grows it.
        r.FileBytes = FileSize(path);
        std::fprintf(stderr, "  %-24s %-30s %s\n", work.Name().c_str(), kPhaseNames[phase],
                     r.Ran ? "done" : "not available");
    }
    work.Close();
    return results;
}

// Removes every file of a run from dir: the databases and whatever lies beside them.
void RemoveScratch(const std::string& dir) {
    // The error_code overloads turn a missing folder or unreadable entry into no work instead of
    // an exception; only regular files with the prefix are removed.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().filename().string().starts_with("engine_vs_sqlite_") &&
            entry.is_regular_file(ec))
            std::filesystem::remove(entry.path(), ec);
}

double MB(uint64_t bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

int Main(int argc, char** argv) {
    TSizes sizes;
    std::string dir = "/tmp";
    // Options are read in flag/value pairs; a trailing flag with no value is ignored, and a
    // non-numeric value becomes 0 through atoi.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        int value = std::atoi(argv[i + 1]);
        if (flag == "--dir")
            dir = argv[i + 1];
        else if (flag == "--rows")
            sizes.Rows = value;
        else if (flag == "--lookups")
            sizes.Lookups = value;
        else if (flag == "--updates")
            sizes.Updates = value;
        else if (flag == "--blobs")
            sizes.Blobs = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // Leftovers of a stopped run are removed first, and TCleanUp's destructor removes this run's
    // files again on every return from Main, including the early failures.
    RemoveScratch(dir);
    struct TCleanUp {
        const std::string& dir;
        ~TCleanUp() { RemoveScratch(dir); }
    } clean_up{dir};
    const std::string stem = dir + "/engine_vs_sqlite";
    struct TSide {
        std::unique_ptr<IWorkload> Work;
        std::string Path;
        std::vector<TPhaseResult> Results;
    };
    std::vector<TSide> sides;
    // The order is relied on below: index 0 is the engine, 1 SQLite with default settings, 2
    // SQLite with synchronous=OFF.
    sides.push_back({MakeEngineWorkload(sizes), stem + "_engine.pgl", {}});
    sides.push_back({MakeSqliteWorkload(sizes, false), stem + "_sqlite.db", {}});
    sides.push_back({MakeSqliteWorkload(sizes, true), stem + "_sqlite_nosync.db", {}});
    // Each side runs in a child process of its own, so its memory figures are its own.
    for (TSide& side : sides) {
        std::fprintf(stderr, "%s\n", side.Work->Name().c_str());
        int channel[2];
        if (::pipe(channel) != 0) return 1;
        pid_t child = ::fork();
        // The child runs the workload and then leaves with _exit, which does not unwind Main, so
        // clean_up's destructor does not delete the files in the child while the parent still
        // needs them.
        if (child == 0) {
            ::close(channel[0]);
            int status = 0;
            try {
                TMemorySampler memory;
                std::vector<TPhaseResult> results = RunAll(*side.Work, side.Path, sizes, memory);
                // A short write sets a non-zero exit status, which the parent treats as a failed
                // side.
                ssize_t length = ssize_t(results.size() * sizeof(TPhaseResult));
                if (::write(channel[1], results.data(), size_t(length)) != length) status = 1;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "failed: %s\n", e.what());
                status = 1;
            }
            ::_exit(status);
        }
        ::close(channel[1]);
        side.Results.resize(kPhases);
        // Pipe reads may return fewer bytes than asked, so the loop keeps reading until all
        // kPhases structs have arrived; end of file or an error stops it with got short of want.
        size_t want = kPhases * sizeof(TPhaseResult), got = 0;
        auto* bytes = reinterpret_cast<char*>(side.Results.data());
        while (got < want) {
            ssize_t n = ::read(channel[0], bytes + got, want - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A short read or any non-zero or abnormal exit of the child stops the whole run, and no
        // table is printed.
        if (got != want || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s failed\n", side.Work->Name().c_str());
            return 1;
        }
    }
    std::printf(
        "rows %d, look-ups %d, updates %d, blobs %d x %d bytes; 4 KiB pages, cache of "
        "1000 pages on both sides\n\n",
        sizes.Rows, sizes.Lookups, sizes.Updates, sizes.Blobs, sizes.BlobSize);
    std::printf("%-30s %9s %9s %7s %9s %7s %9s %9s %9s %9s %9s\n", "phase", "engine s", "sqlite s",
                "ratio", "nosync s", "ratio", "eng MB", "sql MB", "eng file", "sql file",
                "checksum");
    for (int p = 0; p < kPhases; ++p) {
        const TPhaseResult& e = sides[0].Results[size_t(p)];
        const TPhaseResult& s = sides[1].Results[size_t(p)];
        const TPhaseResult& n = sides[2].Results[size_t(p)];
        // A phase the engine could not run shows n/a in its time and ratio columns; for example
        // 0.5 s against SQLite's 0.25 s gives a ratio of 2.00.
        char engine_s[32] = "n/a", ratio[32] = "n/a", ratio_n[32] = "n/a";
        if (e.Ran) {
            std::snprintf(engine_s, sizeof engine_s, "%.3f", e.Seconds);
            std::snprintf(ratio, sizeof ratio, "%.2f", e.Seconds / s.Seconds);
            std::snprintf(ratio_n, sizeof ratio_n, "%.2f", e.Seconds / n.Seconds);
        }
        // The checksum is compared only between the engine and SQLite with default settings.
        const char* same = !e.Ran ? "-" : (e.Checksum == s.Checksum ? "same" : "DIFFERS");
        std::printf("%-30s %9s %9.3f %7s %9.3f %7s %9.1f %9.1f %9.1f %9.1f %9s\n", kPhaseNames[p],
                    engine_s, s.Seconds, ratio, n.Seconds, ratio_n, MB(e.PeakBytes),
                    MB(s.PeakBytes), MB(e.FileBytes), MB(s.FileBytes), same);
    }
    std::printf(
        "\nratio = engine time / SQLite time; MB columns: peak resident memory of the "
        "process during the phase, file size after it\n");
    return 0;
}

}  // namespace
}  // namespace pgh::bench

int main(int argc, char** argv) {
    return pgh::bench::Main(argc, argv);
}
