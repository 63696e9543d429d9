/*
 * Registers a SQLite VFS as the default. It wraps the VFS that was the default before and passes
 * every call on, except that writes, truncates and syncs on files under a watched folder can be
 * made to fail, and read-write opens there can be turned read-only. A single static State holds
 * the wrapped VFS, the wrapping method table and the fault settings, because the callbacks reach
 * it only through state(). xOpen places the real file right after the wrapper in the block SQLite
 * allocates. watch() picks the folder, arm() picks the fault and resets the counters, and the
 * getters report what happened. Only connections opened after instance() has run go through this
 * VFS.
 */
#include "FaultyVfs.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

#include <sqlcipher/sqlite3.h>

namespace kvtest {

namespace {

struct State {
    sqlite3_vfs *real = nullptr;
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods{};
    QByteArray folder; // absolute, with a trailing slash; empty: watch nothing
    // Which watched write operation, counting from 1, is the one to fail; 0 means disarmed.
    int armedAt = 0;
    FaultyVfs::Fault fault = FaultyVfs::Fault::IoError;
    // Write, truncate and sync calls on watched files since the last arm().
    int writes = 0;
    // Set once a fault has been injected; a DiskFull fault then fails every later write.
    bool struck = false;
    // Total across arms, because arm() does not reset it.
    int injected = 0;
};

State &state()
{
    // A function-local static, built on first use and shared by every callback.
    static State s;
    return s;
}

struct File {
    // Must come first, so the sqlite3_file pointer SQLite passes in can be cast to File.
    sqlite3_file base;
    // Points into the same allocation, just past this struct, where the wrapped VFS keeps its own
    // file.
    sqlite3_file *real;
    const char *name; // SQLite keeps it valid while the file is open
};

bool isWatched(const char *name)
{
    const QByteArray &folder = state().folder;
    // A byte-prefix match on the name SQLite passes. A null name, or an empty folder, is never
    // watched.
    return name && !folder.isEmpty() && std::strncmp(name, folder.constData(), size_t(folder.size())) == 0;
}

sqlite3_file *realOf(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }

// Whether this write operation on the file must fail, and counts it.
bool failWrite(sqlite3_file *f)
{
    // Example: after arm(3, IoError) the first two watched writes pass, the third fails, and later
    // ones pass again; with DiskFull every write from the third on fails.
    State &s = state();
    if (!isWatched(reinterpret_cast<File *>(f)->name))
        return false;
    ++s.writes;
    if (s.struck && s.fault == FaultyVfs::Fault::DiskFull)
        return true;
    // A ReadOnly fault never fails a write here; it acts in xOpen instead.
    if (s.armedAt > 0 && s.writes == s.armedAt && s.fault != FaultyVfs::Fault::ReadOnly) {
        s.struck = true;
        ++s.injected;
        return true;
    }
    return false;
}

int writeError(int ioError)
{
    // DiskFull reports SQLITE_FULL in place of the operation's own I/O error code.
    return state().fault == FaultyVfs::Fault::DiskFull ? SQLITE_FULL : ioError;
}

int xClose(sqlite3_file *f)
{
    sqlite3_file *r = realOf(f);
    // If the wrapped open left no methods, there is no wrapped file to close.
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    // Cleared so the file reads as closed.
    f->pMethods = nullptr;
    return rc;
}
int xRead(sqlite3_file *f, void *p, int n, sqlite3_int64 off) { return realOf(f)->pMethods->xRead(realOf(f), p, n, off); }
int xWrite(sqlite3_file *f, const void *p, int n, sqlite3_int64 off)
{
    if (failWrite(f))
        return writeError(SQLITE_IOERR_WRITE);
    return realOf(f)->pMethods->xWrite(realOf(f), p, n, off);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    if (failWrite(f))
        return writeError(SQLITE_IOERR_TRUNCATE);
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int xSync(sqlite3_file *f, int flags)
{
    // A failed sync always reports an fsync I/O error, whatever the fault kind.
    if (failWrite(f))
        return SQLITE_IOERR_FSYNC;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int xLock(sqlite3_file *f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int xUnlock(sqlite3_file *f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int xCheckReservedLock(sqlite3_file *f, int *out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int xFileControl(sqlite3_file *f, int op, void *arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int xSectorSize(sqlite3_file *f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file *f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int xShmMap(sqlite3_file *f, int pg, int sz, int extend, void volatile **pp)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), pg, sz, extend, pp);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags) { return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags); }
void xShmBarrier(sqlite3_file *f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int xShmUnmap(sqlite3_file *f, int del) { return realOf(f)->pMethods->xShmUnmap(realOf(f), del); }
int xFetch(sqlite3_file *f, sqlite3_int64 off, int n, void **pp) { return realOf(f)->pMethods->xFetch(realOf(f), off, n, pp); }
int xUnfetch(sqlite3_file *f, sqlite3_int64 off, void *p) { return realOf(f)->pMethods->xUnfetch(realOf(f), off, p); }

int xOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    State &s = state();
    auto *file = reinterpret_cast<File *>(f);
    // The space past File exists because szOsFile adds the wrapped VFS's size to sizeof(File).
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->name = name;
    // While ReadOnly is armed, every read-write open of a watched file is downgraded, and each one
    // is counted.
    if (isWatched(name) && s.fault == FaultyVfs::Fault::ReadOnly && s.armedAt > 0 && (flags & SQLITE_OPEN_READWRITE)) {
        // As the file layer does when the medium refuses writing: the file opens read-only.
        ++s.injected;
        s.struck = true;
        // CREATE goes together with READWRITE, because SQLite accepts CREATE only alongside
        // READWRITE.
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    // Cleared before the wrapped open, so a failed open leaves it null, which xClose and the next
    // step test.
    file->real->pMethods = nullptr;
    const int rc = s.real->xOpen(s.real, name, file->real, flags, outFlags);
    // When the wrapped open produced no methods, the wrapper reports none either, so SQLite will
    // not call its methods.
    f->pMethods = file->real->pMethods ? &s.methods : nullptr;
    return rc;
}

// These VFS-level calls go straight to the wrapped VFS; only xOpen differs.
int xDelete(sqlite3_vfs *, const char *name, int syncDir) { return state().real->xDelete(state().real, name, syncDir); }
int xAccess(sqlite3_vfs *, const char *name, int flags, int *out) { return state().real->xAccess(state().real, name, flags, out); }
int xFullPathname(sqlite3_vfs *, const char *name, int n, char *out) { return state().real->xFullPathname(state().real, name, n, out); }
void *xDlOpen(sqlite3_vfs *, const char *name) { return state().real->xDlOpen(state().real, name); }
void xDlError(sqlite3_vfs *, int n, char *out) { state().real->xDlError(state().real, n, out); }
void (*xDlSym(sqlite3_vfs *, void *h, const char *sym))(void) { return state().real->xDlSym(state().real, h, sym); }
void xDlClose(sqlite3_vfs *, void *h) { state().real->xDlClose(state().real, h); }
int xRandomness(sqlite3_vfs *, int n, char *out) { return state().real->xRandomness(state().real, n, out); }
int xSleep(sqlite3_vfs *, int us) { return state().real->xSleep(state().real, us); }
int xCurrentTime(sqlite3_vfs *, double *t) { return state().real->xCurrentTime(state().real, t); }
int xGetLastError(sqlite3_vfs *, int n, char *out) { return state().real->xGetLastError(state().real, n, out); }
int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *t) { return state().real->xCurrentTimeInt64(state().real, t); }

} // namespace

FaultyVfs::FaultyVfs()
{
    State &s = state();
    // Whatever VFS is the default at construction becomes the wrapped one.
    s.real = sqlite3_vfs_find(nullptr);
    // A version-3 table, so the shared-memory and fetch methods are forwarded as well.
    s.methods = sqlite3_io_methods{3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock,
                                   xCheckReservedLock, xFileControl, xSectorSize, xDeviceCharacteristics,
                                   xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch};
    sqlite3_vfs &v = s.vfs;
    // Version 2 ends at xCurrentTimeInt64, the last member filled in here.
    v.iVersion = 2;
    // The wrapper and the wrapped file share one allocation.
    v.szOsFile = int(sizeof(File)) + s.real->szOsFile;
    v.mxPathname = s.real->mxPathname;
    v.zName = "kv-faulty";
    v.xOpen = xOpen;
    v.xDelete = xDelete;
    v.xAccess = xAccess;
    v.xFullPathname = xFullPathname;
    v.xDlOpen = xDlOpen;
    v.xDlError = xDlError;
    v.xDlSym = xDlSym;
    v.xDlClose = xDlClose;
    v.xRandomness = xRandomness;
    v.xSleep = xSleep;
    v.xCurrentTime = xCurrentTime;
    v.xGetLastError = xGetLastError;
    v.xCurrentTimeInt64 = xCurrentTimeInt64;
    // Registered as the default, so connections that name no VFS use it.
    sqlite3_vfs_register(&v, 1);
}

FaultyVfs &FaultyVfs::instance()
{
    // Constructed on first call, so registration happens once per process.
    static FaultyVfs vfs;
    return vfs;
}

void FaultyVfs::watch(const QString &folder)
{
    // The canonical path is empty when the folder does not exist; the absolute path is then used.
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir(folder).absolutePath();
    // The trailing slash keeps /tmp/a/ from matching files under /tmp/ab.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Encoded to the local 8-bit form, so the folder can be compared byte by byte with the names
    // SQLite passes.
    state().folder = QFile::encodeName(path);
}

void FaultyVfs::arm(int atWrite, Fault fault)
{
    State &s = state();
    s.armedAt = atWrite;
    s.fault = fault;
    s.writes = 0;
    s.struck = false;
}

// Arming at 0 turns every fault off.
void FaultyVfs::disarm() { arm(0, Fault::IoError); }

int FaultyVfs::writes() const { return state().writes; }
bool FaultyVfs::struck() const { return state().struck; }
int FaultyVfs::faultsInjected() const { return state().injected; }

} // namespace kvtest
