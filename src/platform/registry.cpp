// The registry stand-in: one SQLite database per hive. Keys are '\' paths
// compared ignoring case (ASCII); values are typed blobs. Every write is one
// transaction, the databases run in WAL mode with a busy time-out, so two
// processes that share a hive see each other's writes. A key path only ever
// becomes a row, never a file name.
#include "platform/registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <atomic>
#include <mutex>

namespace plat {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// A connection per hive and process: a child made by fork() must not use the
// parent's connection, so a connection is tied to the pid that opened it.
struct HiveDb {
    std::mutex lock;
    sqlite3* db = nullptr;
    pid_t pid = 0;
    std::string file;
    bool readOnly = false;   // the hive could only be opened for reading
};

std::atomic<bool> ForceReadOnly{false};

HiveDb& Db(Hive hive) {
    static HiveDb user, machine;
    return hive == Hive::CurrentUser ? user : machine;
}

std::string RegistryFolder() {
    if (const char* dir = std::getenv("QVCON_REGISTRY_DIR"); dir && *dir) return dir;
    if (const char* cfg = std::getenv("XDG_CONFIG_HOME"); cfg && *cfg) return std::string(cfg) + "/kalvorin";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/kalvorin";
    return {};
}

// Makes every missing folder of the path, private to the user.
bool MakeFolder(const std::string& path) {
    if (path.empty()) return false;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys(path TEXT PRIMARY KEY COLLATE NOCASE,"
    " parent TEXT COLLATE NOCASE);"
    "CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent);"
    "CREATE TABLE IF NOT EXISTS vals(key TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB,"
    " PRIMARY KEY(key, name));";

long CodeOf(int rc) {
    switch (rc) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW: return kRegOk;
        default: return kRegAccessDenied;
    }
}

// Opens a hive for reading and writing, or for reading alone when its file
// cannot be written (a read-only folder or file): stored values stay readable
// and only the writes fail.
sqlite3* OpenFile(const std::string& file, bool readOnly) {
    sqlite3* db = nullptr;
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (readOnly) {
        // Reading needs the schema; a file without it is no hive.
        if (sqlite3_exec(db, "SELECT 1 FROM keys LIMIT 0; SELECT 1 FROM vals LIMIT 0", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            sqlite3_close_v2(db);
            return nullptr;
        }
        return db;
    }
    chmod(file.c_str(), 0600);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// Open (or re-open after fork, or after the folder changed) under h.lock.
sqlite3* Open(HiveDb& h, Hive hive) {
    std::string folder = RegistryFolder();
    std::string file = folder + (hive == Hive::CurrentUser ? "/user.db" : "/machine.db");
    const bool forced = ForceReadOnly.load();
    if (h.db && h.pid == getpid() && h.file == file && (!forced || h.readOnly)) return h.db;
    if (h.db && h.pid == getpid()) sqlite3_close_v2(h.db);
    // An inherited connection belongs to the parent: leave it untouched.
    h.db = nullptr;
    sqlite3* db = nullptr;
    bool readOnly = forced;
    if (!forced && MakeFolder(folder)) db = OpenFile(file, false);
    if (!db) {
        readOnly = true;
        db = OpenFile(file, true);
    }
    if (!db) return nullptr;
    h.db = db;
    h.pid = getpid();
    h.file = file;
    h.readOnly = readOnly;
    return db;
}

// Whether the hive's file is missing: a hive that was never written holds
// no value, so a read of it finds nothing rather than failing.
bool HiveMissing(Hive hive) {
    std::string folder = RegistryFolder();
    if (folder.empty()) return false;
    std::string file = folder + (hive == Hive::CurrentUser ? "/user.db" : "/machine.db");
    struct stat st {};
    return stat(file.c_str(), &st) != 0 && errno == ENOENT;
}

// "\a\\b\" -> "a\b": separators at the ends and doubled ones carry no name.
std::string Normalize(const std::string& key) {
    std::string out;
    size_t i = 0;
    while (i < key.size()) {
        size_t j = key.find('\\', i);
        if (j == std::string::npos) j = key.size();
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(key, i, j - i);
        }
        i = j + 1;
    }
    return out;
}

std::string ParentOf(const std::string& path) {
    size_t pos = path.rfind('\\');
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    bool ok() const { return s != nullptr; }
    void Text(int i, const std::string& t) { sqlite3_bind_text(s, i, t.data(), (int)t.size(), SQLITE_TRANSIENT); }
    int Step() { return sqlite3_step(s); }
};

bool KeyExists(sqlite3* db, const std::string& path) {
    if (path.empty()) return true;   // the hive's root
    Stmt st(db, "SELECT 1 FROM keys WHERE path=?1");
    if (!st.ok()) return false;
    st.Text(1, path);
    return st.Step() == SQLITE_ROW;
}

// Creates the key and its missing ancestors, inside the caller's transaction.
int CreatePath(sqlite3* db, const std::string& path) {
    for (std::string p = path; !p.empty(); p = ParentOf(p)) {
        Stmt st(db, "INSERT OR IGNORE INTO keys(path, parent) VALUES(?1, ?2)");
        if (!st.ok()) return SQLITE_ERROR;
        st.Text(1, p);
        st.Text(2, ParentOf(p));
        int rc = st.Step();
        if (rc != SQLITE_DONE) return rc;
    }
    return SQLITE_OK;
}

// Runs `body` inside one IMMEDIATE transaction; rolls back when it fails.
template <typename Body>
long Write(Hive hive, Body body) {
    HiveDb& h = Db(hive);
    std::lock_guard<std::mutex> guard(h.lock);
    sqlite3* db = Open(h, hive);
    if (!db) return kRegAccessDenied;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return kRegAccessDenied;
    long code = body(db);
    if (code == kRegOk) {
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            code = kRegAccessDenied;
        }
    } else {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return code;
}

template <typename Body>
long Read(Hive hive, Body body) {
    HiveDb& h = Db(hive);
    std::lock_guard<std::mutex> guard(h.lock);
    sqlite3* db = Open(h, hive);
    if (!db) return HiveMissing(hive) ? kRegNotFound : kRegAccessDenied;
    return body(db);
}

}  // namespace

long RegGetValue(Hive hive, const std::string& key, const std::string& name, RegType* type,
                 std::vector<uint8_t>* data) {
    std::string path = Normalize(key);
    return Read(hive, [&](sqlite3* db) -> long {
        if (!KeyExists(db, path)) return kRegNotFound;
        Stmt st(db, "SELECT type, data FROM vals WHERE key=?1 AND name=?2");
        if (!st.ok()) return kRegAccessDenied;
        st.Text(1, path);
        st.Text(2, name);
        int rc = st.Step();
        if (rc == SQLITE_DONE) return kRegNotFound;
        if (rc != SQLITE_ROW) return CodeOf(rc);
        if (type) *type = static_cast<RegType>(sqlite3_column_int(st.s, 0));
        if (data) {
            const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(st.s, 1));
            int size = sqlite3_column_bytes(st.s, 1);
            data->assign(bytes, bytes + (bytes && size > 0 ? size : 0));
        }
        return kRegOk;
    });
}

long RegSetValue(Hive hive, const std::string& key, const std::string& name, RegType type,
                 const void* data, size_t size) {
    if (size > 0 && !data) return kRegAccessDenied;
    if (size > 0x7FFFFFFF) return kRegAccessDenied;
    std::string path = Normalize(key);
    return Write(hive, [&](sqlite3* db) -> long {
        if (CreatePath(db, path) != SQLITE_OK) return kRegAccessDenied;
        Stmt st(db,
                "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                " ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data");
        if (!st.ok()) return kRegAccessDenied;
        st.Text(1, path);
        st.Text(2, name);
        sqlite3_bind_int(st.s, 3, static_cast<int>(type));
        sqlite3_bind_blob(st.s, 4, size ? data : "", static_cast<int>(size), SQLITE_TRANSIENT);
        return CodeOf(st.Step());
    });
}

long RegCreateKey(Hive hive, const std::string& key) {
    std::string path = Normalize(key);
    return Write(hive, [&](sqlite3* db) -> long { return CodeOf(CreatePath(db, path)); });
}

long RegKeyExists(Hive hive, const std::string& key) {
    std::string path = Normalize(key);
    return Read(hive, [&](sqlite3* db) -> long { return KeyExists(db, path) ? kRegOk : kRegNotFound; });
}

long RegDeleteValue(Hive hive, const std::string& key, const std::string& name) {
    std::string path = Normalize(key);
    return Write(hive, [&](sqlite3* db) -> long {
        if (!KeyExists(db, path)) return kRegNotFound;
        Stmt st(db, "DELETE FROM vals WHERE key=?1 AND name=?2");
        if (!st.ok()) return kRegAccessDenied;
        st.Text(1, path);
        st.Text(2, name);
        int rc = st.Step();
        if (rc != SQLITE_DONE) return CodeOf(rc);
        return sqlite3_changes(db) > 0 ? kRegOk : kRegNotFound;
    });
}

long RegDeleteKey(Hive hive, const std::string& key) {
    std::string path = Normalize(key);
    if (path.empty()) return kRegAccessDenied;   // the hive's root stays
    return Write(hive, [&](sqlite3* db) -> long {
        if (!KeyExists(db, path)) return kRegNotFound;
        {
            Stmt sub(db, "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
            if (!sub.ok()) return kRegAccessDenied;
            sub.Text(1, path);
            if (sub.Step() == SQLITE_ROW) return kRegAccessDenied;
        }
        for (const char* sql : {"DELETE FROM vals WHERE key=?1", "DELETE FROM keys WHERE path=?1"}) {
            Stmt st(db, sql);
            if (!st.ok()) return kRegAccessDenied;
            st.Text(1, path);
            if (st.Step() != SQLITE_DONE) return kRegAccessDenied;
        }
        return kRegOk;
    });
}

long RegEnumValues(Hive hive, const std::string& key, std::vector<std::string>* names) {
    std::string path = Normalize(key);
    if (names) names->clear();
    return Read(hive, [&](sqlite3* db) -> long {
        if (!KeyExists(db, path)) return kRegNotFound;
        Stmt st(db, "SELECT name FROM vals WHERE key=?1 ORDER BY rowid");
        if (!st.ok()) return kRegAccessDenied;
        st.Text(1, path);
        int rc;
        while ((rc = st.Step()) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
            int size = sqlite3_column_bytes(st.s, 0);
            if (names) names->emplace_back(text ? text : "", text ? size : 0);
        }
        return rc == SQLITE_DONE ? kRegOk : CodeOf(rc);
    });
}

void CloseRegistryForTest() {
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        HiveDb& h = Db(hive);
        std::lock_guard<std::mutex> guard(h.lock);
        // A connection inherited through fork() belongs to the parent.
        if (h.db && h.pid == getpid()) sqlite3_close_v2(h.db);
        h.db = nullptr;
        h.pid = 0;
        h.file.clear();
        h.readOnly = false;
    }
}

void SetRegistryReadOnlyForTest(bool readOnly) {
    ForceReadOnly = readOnly;
    CloseRegistryForTest();
}

}  // namespace plat
