#pragma once
// TTaskJournal: the download service's queue on disk, so that no task is lost when the service
// crashes or is stopped.
//
// A text file of one record per line, fields separated by tabs (a tab, line break or backslash
// inside a field is written as \t, \n, \r or \\):
//   Q <id> <article> <url> <file name> <comment> <library>   a task was queued
//   E <id> <done|failed> <attachment name or error>            the task ended
// A task is pending while it has a Q record and no E record. Every record is appended and synced
// before the call returns; a last line torn by a crash (no line break) is ignored. On opening,
// the file is rewritten (through a temporary file and a rename) to the pending tasks and the
// last ended ones.
//
// One process writes a journal at a time: the writer holds an exclusive lock on "<path>.lock"
// for its lifetime. Readers (TTaskJournal::Read) take no lock. One thread.

#include <string>
#include <vector>

#include "downloader/download_task.h"

namespace pgh::downloader {

class TTaskJournal {
  public:
    // Opens (creating folder and file) and locks the journal at Path, then compacts it. Throws
    // std::runtime_error when another process holds it or it cannot be written.
    explicit TTaskJournal(std::string Path);
    ~TTaskJournal();
    TTaskJournal(const TTaskJournal&) = delete;
    TTaskJournal& operator=(const TTaskJournal&) = delete;

    // The tasks found when the journal was opened: pending ones (state queued) and ended ones.
    const std::vector<TDownloadTask>& Loaded() const { return loaded_; }
    // Throw std::runtime_error when the record cannot be written and synced.
    void Queued(const TDownloadTask& Task);
    void Ended(const TDownloadTask& Task);

    // Every task a journal file holds, in the order queued; an unreadable file gives none.
    static std::vector<TDownloadTask> Read(const std::string& Path);

  private:
    void Append(const std::string& Record);

    std::string path_;
    int lock_fd_ = -1;
    int fd_ = -1;
    std::vector<TDownloadTask> loaded_;
};

// PAGEHOARD_HOME/downloader/tasks.journal
std::string DefaultJournalPath();

}  // namespace pgh::downloader
