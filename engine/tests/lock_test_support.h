#pragma once
// Test helpers for the locking tests: one connection's monitor and lock managers, and a child
// process that holds locks until told to let go (or is killed).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "engine/locking/lock_regions.h"
#include "engine/locking/locking_messages.h"
#include "engine/locking/user_monitor.h"
#include "engine/locking/win_lock_mgr.h"

namespace pgh::testing {

// What a disk manager holds for locking: the monitor and its three managers, with short retry
// intervals so that failing requests end quickly.
struct LockConnection {
    explicit LockConnection(const std::string& database_path) {
        monitor.SetDatabaseFileName(database_path);
        monitor.SetGuardRetry(5, 5);
        for (TWinLockMgr* mgr : {&tables, &records, &transactions}) {
            mgr->SetLockRetryCount(3);
            mgr->SetLockRetryInterval(5);
        }
        records.SetWriteLockErrMsg(lockmsg::kRecordLockFailed);
        transactions.SetWriteLockErrMsg(lockmsg::kTransactionLockFailed);
    }
    ~LockConnection() {
        for (TWinLockMgr* mgr : {&tables, &records, &transactions}) mgr->ReleaseAllLocks();
    }

    TDBUserMonitor monitor;
    TWinLockMgr tables{monitor, kTableLockBase, kTableLockSize};
    TWinLockMgr records{monitor, kRecordLockBase, kRecordLockSize};
    TWinLockMgr transactions{monitor, kTransactionLockBase, kTransactionLockSize};
};

// A forked child that runs `setup`, reports whether it returned true, and then waits until
// Release (it runs `on_release` and exits) or Kill (SIGKILL: it ends without closing anything).
class HeldChild {
  public:
    explicit HeldChild(const std::function<bool()>& setup,
                       const std::function<void()>& on_release = {}) {
        signal(SIGPIPE, SIG_IGN);  // a child that died early must not take the test with it
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            char ok = 'n';
            try {
                ok = setup() ? 'y' : 'n';
            } catch (...) {
            }
            (void)!write(ready[1], &ok, 1);
            char c;
            (void)!read(go[0], &c, 1);
            try {
                if (on_release) on_release();
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        go_ = go[1];
        char ok = 'n';
        ready_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
    }
    ~HeldChild() { Release(); }
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;

    // The setup ran and returned true.
    bool ready() const { return ready_; }
    // Lets the child run `on_release` and leave with _exit (so objects it did not close there are
    // only closed by the system, as after a crash).
    void Release() { Finish(false); }
    void Kill() { Finish(true); }

  private:
    void Finish(bool kill) {
        if (pid_ <= 0) return;
        if (kill) ::kill(pid_, SIGKILL);
        if (go_ >= 0) {
            if (!kill) (void)!write(go_, "x", 1);  // a killed child's end is closed: SIGPIPE
            close(go_);
            go_ = -1;
        }
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int go_ = -1;
    bool ready_ = false;
};

}  // namespace pgh::testing
