#pragma once

#include <QString>

namespace kvtest {

// A file layer under SQLite that breaks the disk on purpose, for the files of one folder only
// (the staging store, its write-ahead log and its shared-memory index). Every other database in
// the process goes through untouched. Installed once, as the process's default file layer,
// forwarding to the one it replaced.
class FaultyVfs {
public:
    enum class Fault {
        DiskFull, // from the armed write on, every write, sync and truncate fails: the disk is full
        IoError,  // the armed write alone fails with an I/O error
        ReadOnly, // files opened from now on open read-only, as on a read-only medium
    };

    static FaultyVfs &instance(); // installs on first use

    void watch(const QString &folder); // faults only for files in this folder
    // Arms a fault at the kth write operation (write, sync or truncate) from now on a watched
    // file; ReadOnly takes effect at the next opening whatever k is.
    void arm(int atWrite, Fault fault);
    void countWrites() { arm(0, Fault::IoError); } // counts from zero without a fault
    void disarm();

    int writes() const;  // write operations on watched files since the last arm()
    bool struck() const; // the armed fault has happened
    int faultsInjected() const;

private:
    FaultyVfs();
};

} // namespace kvtest
