#pragma once
// Which other processes hold a file open, as far as this process can tell: those whose open
// descriptors /proc lets it see (its own user's, or all for an administrator).

#include <string>
#include <vector>

namespace pgh {

struct TFileHolder {
    int Pid = 0;
    std::string Name;  // the program's name (/proc/PID/comm), may be empty
};

// The processes other than this one with the file at path open; empty when none can be seen.
std::vector<TFileHolder> FindFileHolders(const std::string& path);

// True when another connection (of any process, this one included) has the file open: an open
// without sharing would fail with a sharing violation.
bool IsOpenElsewhere(const std::string& path);

// "process 1234 (tabula), process 99 (x)", or "" when none can be seen.
std::string DescribeFileHolders(const std::vector<TFileHolder>& holders);

}  // namespace pgh
