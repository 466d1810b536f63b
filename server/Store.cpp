/*
 * Keeps Travellers, keys and votes behind one SQLite connection. Opening checks the file and
 * creates missing tables before a caller can use the store; load() then copies the rows into a
 * StoredState, and later changes go through the save methods, one row a call, between begin() and
 * commit(). Queries with parameters or results run in a Statement that finalises itself, so an
 * exception leaves none open. Failures end in a thrown error that names the database, except in
 * rollback(), which reports nothing.
 */
#include "server/Store.h"

#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>

namespace talq {

namespace {

// IF NOT EXISTS leaves a table that is already in the file as it is, so a column added here does
// not reach an existing database. The column order matters too: saveTraveller() binds by position,
// without column names.
constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS travellers (
  card TEXT PRIMARY KEY, acknowledged INTEGER NOT NULL, deaths INTEGER NOT NULL,
  styled INTEGER NOT NULL, code INTEGER NOT NULL, style INTEGER NOT NULL, colour INTEGER NOT NULL,
  alias TEXT NOT NULL, vox INTEGER NOT NULL, owned INTEGER NOT NULL, fitted INTEGER NOT NULL,
  capacity INTEGER NOT NULL, sorted INTEGER NOT NULL, equipped INTEGER NOT NULL,
  vehicles INTEGER NOT NULL, weapons INTEGER NOT NULL, tools INTEGER NOT NULL,
  cells0 INTEGER NOT NULL, cells1 INTEGER NOT NULL, cells2 INTEGER NOT NULL, cells3 INTEGER NOT NULL,
  health INTEGER NOT NULL, shield REAL NOT NULL);
CREATE TABLE IF NOT EXISTS keys (
  public_key TEXT PRIMARY KEY, card TEXT NOT NULL, revoked INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS votes (
  ballot INTEGER NOT NULL, card TEXT NOT NULL, board INTEGER NOT NULL, PRIMARY KEY (ballot, card));
CREATE TABLE IF NOT EXISTS opened (at INTEGER NOT NULL);
)";

// A prepared statement, finalised when it goes.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return s != nullptr; }
    void text(int i, const std::string& v)
    {
        // Parameters count from 1, result columns from 0. SQLITE_TRANSIENT makes SQLite copy the
        // bytes, so v need not outlive the call.
        sqlite3_bind_text(s, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void integer(int i, long long v) { sqlite3_bind_int64(s, i, v); }
    void real(int i, double v) { sqlite3_bind_double(s, i, v); }
    long long column(int i) const { return sqlite3_column_int64(s, i); }
    std::string columnText(int i) const
    {
        const unsigned char* t = sqlite3_column_text(s, i);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
};

} // namespace

// The destructor does not run when a constructor throws, so both failure paths close the
// connection themselves. With an empty path each store gets a private database that ends with its
// connection.
TravellerStore::TravellerStore(const std::filesystem::path& file) : name(file.empty() ? ":memory:" : file.string())
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when the open fails, to carry the message,
        // and that one must be closed too.
        const std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        db = nullptr;
        throw std::runtime_error("Traveller database " + name + ": " + reason);
    }
    try {
        sqlite3_busy_timeout(db, 2000);
        // A read-only file or mount opens for reading only; say so rather than fail later.
        if (sqlite3_db_readonly(db, "main") == 1)
            fail("cannot be written (the file or its mount is read-only)");
        // A damaged file is refused here rather than replaced by a fresh one.
        {
            // Content that is not a database fails at the prepare or the step, while damage inside
            // a database can come back as rows that describe it instead of the single row "ok".
            Statement check(db, "PRAGMA quick_check");
            if (!check)
                fail(std::string("cannot be read (") + sqlite3_errmsg(db) + ")");
            if (sqlite3_step(check.s) != SQLITE_ROW)
                fail(std::string("cannot be read (") + sqlite3_errmsg(db) + ")");
            if (check.columnText(0) != "ok")
                fail("damaged (integrity check failed)");
        }
        if (!file.empty()) {
            Statement mode(db, "PRAGMA journal_mode=WAL");
            if (!mode || sqlite3_step(mode.s) != SQLITE_ROW || mode.columnText(0) != "wal")
                fail("cannot use a write-ahead log");
        }
        run("PRAGMA synchronous=FULL");
        run(schema);
        // Proves the file is writable now, not at the first purchase.
        run("DELETE FROM opened");
        run("INSERT INTO opened VALUES (strftime('%s','now'))");
    } catch (...) {
        // Unwinding has already finalised the Statements of the try block; sqlite3_close refuses
        // to close a connection that still has one open.
        sqlite3_close(db);
        db = nullptr;
        throw;
    }
}

TravellerStore::~TravellerStore() { sqlite3_close(db); }

void TravellerStore::fail(const std::string& what) const
{
    throw std::runtime_error("Traveller database " + name + ": " + what);
}

void TravellerStore::run(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        fail(reason);
    }
}

StoredState TravellerStore::load(std::int64_t ballotId)
{
    StoredState state;
    Statement rows(db,
                   "SELECT card, acknowledged, deaths, styled, code, style, colour, alias, vox, owned, fitted, "
                   "capacity, sorted, equipped, vehicles, weapons, tools, cells0, cells1, cells2, cells3, health, "
                   "shield FROM travellers");
    if (!rows)
        fail(sqlite3_errmsg(db));
    int step = 0;
    while ((step = sqlite3_step(rows.s)) == SQLITE_ROW) {
        ServerTraveller t;
        t.cardId = rows.columnText(0);
        t.acknowledged = static_cast<std::uint64_t>(rows.column(1));
        t.deaths = static_cast<std::int32_t>(rows.column(2));
        t.styled = rows.column(3) != 0;
        t.code = static_cast<std::int32_t>(rows.column(4));
        t.style = static_cast<std::int32_t>(rows.column(5));
        t.colour = static_cast<std::int32_t>(rows.column(6));
        t.alias = rows.columnText(7);
        Wallet& w = t.wallet;
        w.vox = rows.column(8);
        w.ownedModules = static_cast<std::uint32_t>(rows.column(9));
        w.fittedModules = static_cast<std::uint32_t>(rows.column(10));
        w.palmCapacity = static_cast<std::int32_t>(rows.column(11));
        w.sortPalm = rows.column(12) != 0;
        w.equipped = static_cast<std::int32_t>(rows.column(13));
        w.vehicles = static_cast<std::uint32_t>(rows.column(14));
        w.weapons = static_cast<std::uint32_t>(rows.column(15));
        w.starterTools = static_cast<std::uint32_t>(rows.column(16));
        for (int c = 0; c < 4; ++c)
            w.cells[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(rows.column(17 + c));
        t.health = static_cast<std::int32_t>(rows.column(21));
        t.shield = static_cast<float>(sqlite3_column_double(rows.s, 22));
        // nextCard ends one above the highest card number, whatever order the rows come in:
        // "004200000017" reads as 4200000017 and gives 4200000018. With no Travellers it keeps its
        // initial 1.
        const unsigned long long number = std::strtoull(t.cardId.c_str(), nullptr, 10);
        if (number >= state.nextCard)
            state.nextCard = number + 1;
        state.travellers[t.cardId] = t;
    }
    // The loop also stops on an error. Without this check a read that broke off halfway would pass
    // for the full list.
    if (step != SQLITE_DONE)
        fail(sqlite3_errmsg(db));

    Statement keys(db, "SELECT public_key, card, revoked FROM keys");
    if (!keys)
        fail(sqlite3_errmsg(db));
    while ((step = sqlite3_step(keys.s)) == SQLITE_ROW) {
        // A revoked key is left out of cardOfKey, so a stored key lands in one of the two
        // collections, not both.
        if (keys.column(2) != 0)
            state.revokedKeys.insert(keys.columnText(0));
        else
            state.cardOfKey[keys.columnText(0)] = keys.columnText(1);
    }
    if (step != SQLITE_DONE)
        fail(sqlite3_errmsg(db));

    Statement votes(db, "SELECT card, board FROM votes WHERE ballot = ?");
    if (!votes)
        fail(sqlite3_errmsg(db));
    votes.integer(1, ballotId);
    while ((step = sqlite3_step(votes.s)) == SQLITE_ROW)
        state.votes[votes.columnText(0)] = static_cast<std::int32_t>(votes.column(1));
    if (step != SQLITE_DONE)
        fail(sqlite3_errmsg(db));
    return state;
}

// IMMEDIATE asks for the write lock at once, so a database locked by another writer shows up here
// and not at a save halfway through.
void TravellerStore::begin() { run("BEGIN IMMEDIATE"); }

void TravellerStore::commit() { run("COMMIT"); }

// The result is dropped because a failure may already have ended the transaction, and ROLLBACK
// then reports an error of its own.
void TravellerStore::rollback() noexcept { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); }

// Replaces the whole row of the card, so t must hold every field and not just the changed ones.
// Parameter numbers are one above load()'s column numbers: vox is bound at 9 and read at 8, the
// cells are bound at 18 to 21 and read at 17 to 20.
void TravellerStore::saveTraveller(const ServerTraveller& t)
{
    Statement row(db, "INSERT OR REPLACE INTO travellers VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!row)
        fail(sqlite3_errmsg(db));
    const Wallet& w = t.wallet;
    row.text(1, t.cardId);
    row.integer(2, static_cast<long long>(t.acknowledged));
    row.integer(3, t.deaths);
    row.integer(4, t.styled ? 1 : 0);
    row.integer(5, t.code);
    row.integer(6, t.style);
    row.integer(7, t.colour);
    row.text(8, t.alias);
    row.integer(9, w.vox);
    row.integer(10, w.ownedModules);
    row.integer(11, w.fittedModules);
    row.integer(12, w.palmCapacity);
    row.integer(13, w.sortPalm ? 1 : 0);
    row.integer(14, w.equipped);
    row.integer(15, w.vehicles);
    row.integer(16, w.weapons);
    row.integer(17, w.starterTools);
    for (int c = 0; c < 4; ++c)
        row.integer(18 + c, w.cells[static_cast<std::size_t>(c)]);
    row.integer(22, t.health);
    row.real(23, t.shield);
    if (sqlite3_step(row.s) != SQLITE_DONE)
        fail(sqlite3_errmsg(db));
}

// A key that is already stored moves to cardId, and its revoked mark goes back to 0.
void TravellerStore::saveKey(const std::string& publicKey, const std::string& cardId)
{
    Statement row(db, "INSERT OR REPLACE INTO keys VALUES (?, ?, 0)");
    if (!row)
        fail(sqlite3_errmsg(db));
    row.text(1, publicKey);
    row.text(2, cardId);
    if (sqlite3_step(row.s) != SQLITE_DONE)
        fail(sqlite3_errmsg(db));
}

// The row stays, marked, so load() can still report the key as revoked. A key that is not in the
// table matches no row, which counts as success.
void TravellerStore::revokeKey(const std::string& publicKey)
{
    Statement row(db, "UPDATE keys SET revoked = 1 WHERE public_key = ?");
    if (!row)
        fail(sqlite3_errmsg(db));
    row.text(1, publicKey);
    if (sqlite3_step(row.s) != SQLITE_DONE)
        fail(sqlite3_errmsg(db));
}

void TravellerStore::saveVote(std::int64_t ballotId, const std::string& cardId, std::int32_t board)
{
    Statement row(db, "INSERT OR REPLACE INTO votes VALUES (?, ?, ?)");
    if (!row)
        fail(sqlite3_errmsg(db));
    row.integer(1, ballotId);
    row.text(2, cardId);
    row.integer(3, board);
    if (sqlite3_step(row.s) != SQLITE_DONE)
        fail(sqlite3_errmsg(db));
}

} // namespace talq
