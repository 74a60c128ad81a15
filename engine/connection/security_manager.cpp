/*
 * Keeps a database's users, groups and privileges in security tables and checks them for the
 * logged-on user. Each operation opens the table it needs through TSecTable, scans its rows in
 * file order and matches names case-insensitively. Logon compares the digest from Sha1Words of the
 * typed password with the five words stored in the user row. It then caches the user's group,
 * whether that group is the administrators group, and that group's grants; the privilege checks
 * read only that cache. Changes of several rows run through Atomically, and the administrators
 * group and administrator user are guarded against edits, deletion and regrouping.
 */
#include "engine/connection/security_manager.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "engine/connection/database_connection.h"
#include "engine/crypto/crypto_settings.h"
#include "engine/crypto/key_digest.h"
#include "engine/errors/udb_error.h"
#include "engine/records/open_table.h"
#include "engine/schema/system_tables.h"
#include "platform/text/ascii_case.h"

namespace pgh {
namespace {

// Passed with every error raised in this file, next to the name of the failing operation.
constexpr const char* kComponent = "TSecurityManager";
// Upper bound for user and group names, counted in bytes of the std::string; CheckName also
// refuses empty names.
constexpr int kMaxNameLength = 30;

// Indexed by the numeric value of TObjectPrivilege, so the order of these names must follow the
// enum's order.
constexpr const char* kObjectPrivilegeNames[kObjectPrivilegeCount] = {
    "Create Object", "Delete Object", "Open object", "Alter Object",
    "Insert data",   "Delete data",   "Read data",   "Update data"};
// Indexed by the numeric value of TSystemPrivilege, in the enum's order, like the object privilege
// names.
constexpr const char* kSystemPrivilegeNames[kSystemPrivilegeCount] = {"View users", "Edit users",
                                                                      "View groups", "Edit groups"};

// One security table open for the length of an operation.
class TSecTable {
  public:
    // table_ owns the opened table, which lives as long as this object, so each operation keeps
    // its security table open only within its own scope.
    TSecTable(TDatabaseConnection& connection, const char* name)
        : table_(connection.OpenTable(name)) {}

    // Looks the field up by name on every access; a missing field raises kErrInternal instead of
    // yielding a default.
    const TInternalFieldDef& Field(const char* name) const {
        const TInternalFieldDef* field = table_->Def().FindField(name);
        if (!field)
            RaiseUdbError(kErrInternal, std::string("Security table field missing: ") + name,
                          kComponent, "TSecurityManager");
        return *field;
    }
    // A boolean field reads as 1 or 0, and any other kind of value reads as 0.
    int64_t Int(const TRecordBuffer& row, const char* name) const {
        TFieldValue v = GetFieldValue(row, Field(name));
        if (auto* i = std::get_if<int64_t>(&v)) return *i;
        if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
        return 0;
    }
    // A value FieldValueAsNumber cannot turn into a number reads as 0.
    double Date(const TRecordBuffer& row, const char* name) const {
        std::optional<double> d = FieldValueAsNumber(GetFieldValue(row, Field(name)));
        return d ? *d : 0;
    }
    // A value that is not text reads as the empty string.
    std::string Text(const TRecordBuffer& row, const char* name) const {
        TFieldValue v = GetFieldValue(row, Field(name));
        auto* s = std::get_if<std::string>(&v);
        return s ? *s : std::string();
    }
    void Set(TRecordBuffer& row, const char* name, const TFieldValue& value) const {
        SetFieldValue(row, Field(name), value);
    }
    // Calls visit(address, row) for every row in file order until it returns true; returns the
    // address it stopped at, 0 when none.
    uint32_t Find(const std::function<bool(const TRecordBuffer&)>& match, TRecordBuffer* found) {
        // Rows ReadRecord fails on are skipped. The first match wins, and 0 means no match, so
        // callers test the returned address as a bool.
        TRecordBuffer row;
        for (uint32_t address : table_->OrderedAddresses()) {
            if (!table_->ReadRecord(address, row) || !match(row)) continue;
            if (found) *found = row;
            return address;
        }
        return 0;
    }
    // Collects every readable row in file order; rows ReadRecord rejects are silently left out.
    std::vector<TRecordBuffer> All() {
        std::vector<TRecordBuffer> rows;
        TRecordBuffer row;
        for (uint32_t address : table_->OrderedAddresses())
            if (table_->ReadRecord(address, row)) rows.push_back(row);
        return rows;
    }
    // A blank row laid out by the table's definition, to be filled with Set and passed to Insert.
    TRecordBuffer NewRow() const { return NewRecordBuffer(table_->Def()); }
    void Insert(TRecordBuffer& row) { table_->InsertRecord(row, table_->Records().Blobs()); }
    // Needs both the row as read and the changed copy, which is why callers copy the found row
    // before setting fields on it.
    void Update(uint32_t address, const TRecordBuffer& original, TRecordBuffer& row) {
        table_->UpdateRecord(address, original, row, table_->Records().Blobs());
    }
    void Delete(uint32_t address, const TRecordBuffer& row) { table_->DeleteRecord(address, &row); }
    int64_t LastAutoInc() const { return table_->AutoIncValue(); }

  private:
    std::unique_ptr<TOpenTable> table_;
};

// Runs a change of several rows all or nothing.
void Atomically(TDatabaseConnection& connection, const std::function<void()>& work) {
    // Inside a caller's transaction the work simply joins it, so commit or rollback is left to
    // whoever started that transaction.
    if (connection.InTransaction()) {
        work();
        return;
    }
    // Otherwise the work gets a transaction of its own: commit on success, rollback on any
    // exception, after which the work's exception is rethrown.
    connection.StartTransaction();
    try {
        work();
        connection.Commit();
    } catch (...) {
        try {
            connection.Rollback();
        } catch (...) {
            // The work's own error is the one to report.
        }
        throw;
    }
}

// Example: an empty name or one of 31 characters raises kErrFieldName naming what; a 30-character
// name passes. operation only labels the error.
void CheckName(const std::string& name, const char* what, const char* operation) {
    if (name.empty() || int(name.size()) > kMaxNameLength)
        RaiseUdbError(kErrFieldName,
                      std::string(what) + " is not a valid value (min. length 1, max. length " +
                          std::to_string(kMaxNameLength) + ")",
                      kComponent, operation);
}

// Compares with kAdministratorsGroup ignoring ASCII case, so any spelling that differs only in
// case counts as that group.
bool IsAdministratorsGroup(const std::string& group) {
    return AsciiSameText(group, kAdministratorsGroup);
}

// The five 32-bit digest words go into Pwd0 to Pwd4 as signed values: a word 0xFFFFFFFF is stored
// as -1, and StoredPassword's uint32_t cast turns it back into 0xFFFFFFFF. Both change dates get
// the same moment.
void SetPassword(TSecTable& users, TRecordBuffer& row, const std::string& password) {
    TKeyDigest digest = Sha1Words(password);
    const char* fields[5] = {"Pwd0", "Pwd1", "Pwd2", "Pwd3", "Pwd4"};
    for (int i = 0; i < 5; ++i) users.Set(row, fields[i], int64_t(int32_t(digest[i])));
    const double now = CurrentDateTime();
    users.Set(row, "DateLastPWordChange", now);
    users.Set(row, "DateLastModified", now);
}

// Reverses SetPassword's storage so that Logon can compare the result with a fresh digest through
// SameDigest.
TKeyDigest StoredPassword(const TSecTable& users, const TRecordBuffer& row) {
    const char* fields[5] = {"Pwd0", "Pwd1", "Pwd2", "Pwd3", "Pwd4"};
    TKeyDigest digest{};
    for (int i = 0; i < 5; ++i) digest[i] = uint32_t(users.Int(row, fields[i]));
    return digest;
}

}  // namespace

// Not range-checked: privilege must be one of the enum's values.
const char* ObjectPrivilegeName(TObjectPrivilege privilege) {
    return kObjectPrivilegeNames[int(privilege)];
}

const char* SystemPrivilegeName(TSystemPrivilege privilege) {
    return kSystemPrivilegeNames[int(privilege)];
}

// Holds a reference to connection, which must therefore outlive the manager.
TSecurityManager::TSecurityManager(TDatabaseConnection& connection) : connection_(connection) {}

// Returns the ID of the first group in file order whose name matches ignoring case, and 0 when
// none matches, so 0 doubles as "not found".
int TSecurityManager::FindGroupID(const std::string& group) {
    TSecTable groups(connection_, kSecGroupsTable);
    TRecordBuffer row;
    if (!groups.Find(
            [&](const TRecordBuffer& r) {
                return AsciiSameText(groups.Text(r, "GroupName"), group);
            },
            &row))
        return 0;
    return int(groups.Int(row, "GroupID"));
}

// Turns the 0 of FindGroupID into kErrNoSuchTable carrying the group name.
int TSecurityManager::RequireGroupID(const std::string& group) {
    int id = FindGroupID(group);
    if (id == 0)
        RaiseUdbError(kErrNoSuchTable, "Group: " + group, kComponent, "TSecurityManager.Group");
    return id;
}

// Checks only the name; privilege checks belong to the callers, AddGroup or the first-logon path
// of Logon. The returned ID is read from the row once Insert has had it.
int TSecurityManager::CreateGroup(const std::string& group) {
    CheckName(group, "GroupName", "TSecurityManager.AddGroup");
    TSecTable groups(connection_, kSecGroupsTable);
    TRecordBuffer row = groups.NewRow();
    groups.Set(row, "GroupName", group);
    groups.Insert(row);  // 9729 when the name is taken
    return int(groups.Int(row, "GroupID"));
}

// Like CreateGroup, performs no privilege check, and stores group_id as given; AddUser resolves it
// through RequireGroupID first.
void TSecurityManager::CreateUser(const std::string& user, const std::string& password,
                                  int group_id) {
    CheckName(user, "UserName", "TSecurityManager.AddUser");
    TSecTable users(connection_, kSecUsersTable);
    TRecordBuffer row = users.NewRow();
    users.Set(row, "UserName", user);
    users.Set(row, "GroupID", int64_t(group_id));
    users.Set(row, "DateCreated", CurrentDateTime());
    SetPassword(users, row, password);
    users.Insert(row);  // 9729 when the name is taken
}

// An unknown user, a wrong password and an expired password all fail with kErrBadUserOrPassword.
void TSecurityManager::Logon(const std::string& user, const std::string& password,
                             const std::string& database) {
    (void)database;  // one manager serves one database
    // Logging off first means a failed logon leaves nobody logged on.
    Logoff();
    TSecTable users(connection_, kSecUsersTable);
    TRecordBuffer row;
    uint32_t address = users.Find(
        [&](const TRecordBuffer& r) { return AsciiSameText(users.Text(r, "UserName"), user); },
        &row);
    const bool is_admin_name = AsciiSameText(user, kAdministratorUser);
    if (!address) {
        // A missing user row is accepted only for the administrator name while no administrators
        // group exists yet; any other unknown name fails at once.
        if (!is_admin_name || FindGroupID(kAdministratorsGroup) != 0)
            RaiseUdbError(kErrBadUserOrPassword, "", kComponent, "TSecurityManager.Logon");
        // The first logon of a new database's administrator, who must know the initial
        // password like every later logon.
        if (!SameDigest(Sha1Words(AdminInitialPassword()), Sha1Words(password)))
            RaiseUdbError(kErrBadUserOrPassword, "", kComponent, "TSecurityManager.Logon");
        // The administrators group and the administrator user are created together or not at all;
        // the new row is then looked up again so the logon finishes like an ordinary one.
        Atomically(connection_, [&] {
            int group_id = CreateGroup(kAdministratorsGroup);
            CreateUser(kAdministratorUser, AdminInitialPassword(), group_id);
        });
        address = users.Find(
            [&](const TRecordBuffer& r) { return AsciiSameText(users.Text(r, "UserName"), user); },
            &row);
        if (!address)
            RaiseUdbError(kErrBadUserOrPassword, "", kComponent, "TSecurityManager.Logon");
    } else {
        if (!SameDigest(StoredPassword(users, row), Sha1Words(password)))
            RaiseUdbError(kErrBadUserOrPassword, "", kComponent, "TSecurityManager.Logon");
        // Password age applies to everyone but the administrator. expiry_days_ is added directly
        // to the stored change date: with 30, a password changed at D fails once the current time
        // passes D + 30.
        if (expiry_days_ > 0 && !is_admin_name &&
            users.Date(row, "DateLastPWordChange") + expiry_days_ < CurrentDateTime())
            RaiseUdbError(kErrBadUserOrPassword, "The password has expired", kComponent,
                          "TSecurityManager.Logon");
    }
    // Keeps the name as stored, so user_ has the table's letter case rather than the typed one.
    user_ = users.Text(row, "UserName");
    group_id_ = int(users.Int(row, "GroupID"));
    // Administrator status follows membership of the administrators group, not the user name.
    administrator_ = group_id_ == FindGroupID(kAdministratorsGroup);
    LoadPrivileges(group_id_);
    // Set last, so an error from LoadPrivileges or any earlier step leaves the manager logged off.
    logged_on_ = true;
}

// Clears every piece of cached logon state; privilege checks fail from here until the next
// successful Logon.
void TSecurityManager::Logoff() {
    logged_on_ = false;
    administrator_ = false;
    user_.clear();
    group_id_ = 0;
    privileges_ = {};
}

// Not being logged on is reported as a missing privilege.
void TSecurityManager::RequireLoggedOn(const char* operation) const {
    if (!logged_on_) RaiseUdbError(kErrNoPrivilege, "", kComponent, operation);
}

void TSecurityManager::RequireSystemPrivilege(TSystemPrivilege privilege,
                                              const char* operation) const {
    RequireLoggedOn(operation);
    if (!HasSystemPrivilege(privilege)) RaiseUdbError(kErrNoPrivilege, "", kComponent, operation);
}

// Guards the administrators group by name only; RenameGroup applies it to both the old and the new
// name.
void TSecurityManager::RequireEditableGroup(const std::string& group, const char* operation) const {
    if (IsAdministratorsGroup(group)) RaiseUdbError(kErrNotEditable, group, kComponent, operation);
}

// Rebuilds the cache from scratch. Rows of other groups and privilege IDs outside the enum's range
// are skipped, so a stray row never becomes an enum value without a name.
void TSecurityManager::LoadPrivileges(int group_id) {
    privileges_ = {};
    TSecTable objects(connection_, kSecObjPrivTable);
    for (const TRecordBuffer& row : objects.All()) {
        if (objects.Int(row, "GroupID") != group_id) continue;
        int64_t privilege = objects.Int(row, "PrivilegeID");
        if (privilege < 0 || privilege >= kObjectPrivilegeCount) continue;
        TObjectPrivilegeGrant grant;
        grant.ObjectType = int(objects.Int(row, "ObjectType"));
        grant.ObjectID = int(objects.Int(row, "ObjectID"));
        grant.Privilege = TObjectPrivilege(privilege);
        grant.All = objects.Int(row, "ALL") != 0;
        grant.Fields = objects.Text(row, "FieldsShort");
        grant.GrantOption = objects.Int(row, "GrantOption") != 0;
        privileges_.Objects.push_back(grant);
    }
    TSecTable system(connection_, kSecSysPrivTable);
    for (const TRecordBuffer& row : system.All()) {
        if (system.Int(row, "GroupID") != group_id) continue;
        int64_t privilege = system.Int(row, "PrivilegeID");
        if (privilege >= 0 && privilege < kSystemPrivilegeCount)
            privileges_.System.push_back(TSystemPrivilege(privilege));
    }
}

// Administrators pass without any grant; everyone else needs a table grant (kObjectTypeTable) for
// exactly this object and privilege. The grant's All and Fields are not consulted here.
bool TSecurityManager::HasObjectPrivilege(int object_id, TObjectPrivilege privilege) const {
    if (!logged_on_) return false;
    if (administrator_) return true;
    return std::any_of(privileges_.Objects.begin(), privileges_.Objects.end(), [&](const auto& g) {
        return g.ObjectType == kObjectTypeTable && g.ObjectID == object_id &&
               g.Privilege == privilege;
    });
}

bool TSecurityManager::HasSystemPrivilege(TSystemPrivilege privilege) const {
    if (!logged_on_) return false;
    if (administrator_) return true;
    return std::find(privileges_.System.begin(), privileges_.System.end(), privilege) !=
           privileges_.System.end();
}

// The duplicate test ignores case through FindGroupID, so a name differing only in case is refused
// with kErrTableExists before any insert.
void TSecurityManager::AddGroup(const std::string& group) {
    RequireSystemPrivilege(TSystemPrivilege::spEditGroups, "TSecurityManager.AddGroup");
    if (FindGroupID(group) != 0)
        RaiseUdbError(kErrTableExists, "Group: " + group, kComponent, "TSecurityManager.AddGroup");
    CreateGroup(group);
}

// Renaming to the same name in another case passes, because the taken ID is the group's own:
// "sales" to "Sales" finds taken == id.
void TSecurityManager::RenameGroup(const std::string& group, const std::string& new_name) {
    RequireSystemPrivilege(TSystemPrivilege::spEditGroups, "TSecurityManager.RenameGroup");
    RequireEditableGroup(group, "TSecurityManager.RenameGroup");
    RequireEditableGroup(new_name, "TSecurityManager.RenameGroup");
    CheckName(new_name, "GroupName", "TSecurityManager.RenameGroup");
    int id = RequireGroupID(group);
    int taken = FindGroupID(new_name);
    if (taken != 0 && taken != id)
        RaiseUdbError(kErrTableExists, "Group: " + new_name, kComponent,
                      "TSecurityManager.RenameGroup");
    TSecTable groups(connection_, kSecGroupsTable);
    TRecordBuffer row;
    // The group is known to exist through RequireGroupID, so a row is found by its ID.
    uint32_t address =
        groups.Find([&](const TRecordBuffer& r) { return groups.Int(r, "GroupID") == id; }, &row);
    TRecordBuffer changed = row;
    groups.Set(changed, "GroupName", new_name);
    groups.Update(address, row, changed);
}

void TSecurityManager::DeleteGroup(const std::string& group) {
    RequireSystemPrivilege(TSystemPrivilege::spEditGroups, "TSecurityManager.DeleteGroup");
    RequireEditableGroup(group, "TSecurityManager.DeleteGroup");
    int id = RequireGroupID(group);
    // ListUserNames does its own privilege check, so deleting a group also needs the View users
    // privilege.
    if (!ListUserNames(group).empty())
        RaiseUdbError(kErrNotEditable, "The group " + group + " has users", kComponent,
                      "TSecurityManager.DeleteGroup");
    // The group's object and system privilege rows go first, then the group row, all in one
    // transaction.
    Atomically(connection_, [&] {
        for (const char* table : {kSecObjPrivTable, kSecSysPrivTable}) {
            TSecTable privileges(connection_, table);
            TRecordBuffer row;
            // Find starts over from the first row after each delete, so the loop ends only when no
            // row of the group remains.
            while (uint32_t address = privileges.Find(
                       [&](const TRecordBuffer& r) { return privileges.Int(r, "GroupID") == id; },
                       &row))
                privileges.Delete(address, row);
        }
        TSecTable groups(connection_, kSecGroupsTable);
        TRecordBuffer row;
        uint32_t address = groups.Find(
            [&](const TRecordBuffer& r) { return groups.Int(r, "GroupID") == id; }, &row);
        if (address) groups.Delete(address, row);
    });
}

std::vector<std::string> TSecurityManager::ListGroupNames() {
    RequireSystemPrivilege(TSystemPrivilege::spViewGroups, "TSecurityManager.ListGroupNames");
    TSecTable groups(connection_, kSecGroupsTable);
    std::vector<std::string> names;
    for (const TRecordBuffer& row : groups.All()) names.push_back(groups.Text(row, "GroupName"));
    return names;
}

// The group must exist before the name is checked; the user name is then checked ignoring case
// against existing users.
void TSecurityManager::AddUser(const std::string& user, const std::string& password,
                               const std::string& group) {
    RequireSystemPrivilege(TSystemPrivilege::spEditUsers, "TSecurityManager.AddUser");
    int id = RequireGroupID(group);
    TSecTable users(connection_, kSecUsersTable);
    if (users.Find(
            [&](const TRecordBuffer& r) { return AsciiSameText(users.Text(r, "UserName"), user); },
            nullptr))
        RaiseUdbError(kErrTableExists, "User: " + user, kComponent, "TSecurityManager.AddUser");
    CreateUser(user, password, id);
}

void TSecurityManager::DeleteUser(const std::string& user) {
    RequireSystemPrivilege(TSystemPrivilege::spEditUsers, "TSecurityManager.DeleteUser");
    // The administrator stays, so the database never loses its last way in.
    if (AsciiSameText(user, kAdministratorUser))
        RaiseUdbError(kErrNotEditable, user, kComponent, "TSecurityManager.DeleteUser");
    TSecTable users(connection_, kSecUsersTable);
    TRecordBuffer row;
    uint32_t address = users.Find(
        [&](const TRecordBuffer& r) { return AsciiSameText(users.Text(r, "UserName"), user); },
        &row);
    // An unknown user is reported as a bad user or password, as in Logon.
    if (!address)
        RaiseUdbError(kErrBadUserOrPassword, "", kComponent, "TSecurityManager.DeleteUser");
    users.Delete(address, row);
}

void TSecurityManager::ChangeGroup(const std::string& user, const std::string& group) {
    RequireSystemPrivilege(TSystemPrivilege::spEditUsers, "TSecurityManager.ChangeGroup");
    // The administrator user can never leave the administrators group, so administrator status
    // cannot be lost this way.
    if (AsciiSameText(user, kAdministratorUser))
        RaiseUdbError(kErrNotEditable, user, kComponent, "TSecurityManager.ChangeGroup");
    int id = RequireGroupID(group);
    TSecTable users(connection_, kSecUsersTable);
    TRecordBuffer row;
    uint32_t address = users.Find(
        [&](const TRecordBuffer& r) { return AsciiSameText(users.Text(r, "UserName"), user); },
        &row);
    if (!address)
        RaiseUdbError(kErrBadUserOrPassword, "", kComponent, "TSecurityManager.ChangeGroup");
    TRecordBuffer changed = row;
    users.Set(changed, "GroupID", int64_t(id));
    users.Set(changed, "DateLastModified", CurrentDateTime());
    users.Update(address, row, changed);
}

void TSecurityManager::ChangePassword(const std::string& user, const std::string& password) {
    RequireLoggedOn("TSecurityManager.ChangePassword");
    // A logged-on user may change their own password; another user's needs Edit users. The old
    // password is not asked for.
    if (!AsciiSameText(user, user_))
        RequireSystemPrivilege(TSystemPrivilege::spEditUsers, "TSecurityManager.ChangePassword");
    TSecTable users(connection_, kSecUsersTable);
    TRecordBuffer row;
    uint32_t address = users.Find(
        [&](const TRecordBuffer& r) { return AsciiSameText(users.Text(r, "UserName"), user); },
        &row);
    if (!address)
        RaiseUdbError(kErrBadUserOrPassword, "", kComponent, "TSecurityManager.ChangePassword");
    TRecordBuffer changed = row;
    SetPassword(users, changed, password);
    users.Update(address, row, changed);
}

std::vector<std::string> TSecurityManager::ListUserNames(const std::string& group) {
    RequireSystemPrivilege(TSystemPrivilege::spViewUsers, "TSecurityManager.ListUserNames");
    // An empty group lists every user; otherwise only users holding that group's ID.
    int id = group.empty() ? 0 : RequireGroupID(group);
    TSecTable users(connection_, kSecUsersTable);
    std::vector<std::string> names;
    for (const TRecordBuffer& row : users.All())
        if (id == 0 || users.Int(row, "GroupID") == id)
            names.push_back(users.Text(row, "UserName"));
    return names;
}

TGroupPrivileges TSecurityManager::GetPrivileges(const std::string& group) {
    RequireSystemPrivilege(TSystemPrivilege::spViewGroups, "TSecurityManager.GetPrivileges");
    int id = RequireGroupID(group);
    // The administrators group holds no grant rows; its result is built instead: every system
    // privilege, and for each row of the object ID table every object privilege with GrantOption
    // set. Example: 3 objects give 3 times the object privilege count in grants.
    if (IsAdministratorsGroup(group)) {
        TGroupPrivileges all;
        for (int p = 0; p < kSystemPrivilegeCount; ++p) all.System.push_back(TSystemPrivilege(p));
        TSecTable refs(connection_, kObjectIdRefTable);
        for (const TRecordBuffer& row : refs.All())
            for (int p = 0; p < kObjectPrivilegeCount; ++p) {
                TObjectPrivilegeGrant grant;
                grant.ObjectID = int(refs.Int(row, "ObjectID"));
                grant.Privilege = TObjectPrivilege(p);
                grant.GrantOption = true;
                all.Objects.push_back(grant);
            }
        return all;
    }
    // LoadPrivileges overwrites the caller's own cache, so the cache and group ID are saved first
    // and restored afterwards.
    const TGroupPrivileges mine = privileges_;
    const int my_group = group_id_;
    LoadPrivileges(id);
    TGroupPrivileges found = privileges_;
    privileges_ = mine;
    group_id_ = my_group;
    return found;
}

// Only administrators may grant; holding Edit groups is not enough. A session's cache changes only
// at its next Logon.
void TSecurityManager::SetPrivileges(const std::string& group, const TGroupPrivileges& privileges) {
    RequireLoggedOn("TSecurityManager.SetPrivileges");
    if (!administrator_)
        RaiseUdbError(kErrNoPrivilege, "", kComponent, "TSecurityManager.SetPrivileges");
    RequireEditableGroup(group, "TSecurityManager.SetPrivileges");
    int id = RequireGroupID(group);
    Atomically(connection_, [&] {
        TSecTable objects(connection_, kSecObjPrivTable);
        for (const TObjectPrivilegeGrant& grant : privileges.Objects) {
            TRecordBuffer old;
            uint32_t address = objects.Find(
                [&](const TRecordBuffer& r) {
                    return objects.Int(r, "GroupID") == id &&
                           objects.Int(r, "ObjectType") == grant.ObjectType &&
                           objects.Int(r, "ObjectID") == grant.ObjectID &&
                           objects.Int(r, "PrivilegeID") == int(grant.Privilege);
                },
                &old);
            // An existing grant with the same group, object type, object and privilege is updated
            // in place, otherwise a new row is inserted. Grants absent from privileges are left as
            // they are, so this only adds or changes.
            TRecordBuffer row = address ? old : objects.NewRow();
            objects.Set(row, "GroupID", int64_t(id));
            objects.Set(row, "ObjectType", int64_t(grant.ObjectType));
            objects.Set(row, "ObjectID", int64_t(grant.ObjectID));
            objects.Set(row, "PrivilegeID", int64_t(grant.Privilege));
            objects.Set(row, "ALL", grant.All);
            // With All set the field list is cleared; otherwise only its first 100 characters are
            // stored.
            objects.Set(row, "FieldsShort",
                        grant.All ? std::string() : grant.Fields.substr(0, 100));
            objects.Set(row, "GrantOption", grant.GrantOption);
            if (address)
                objects.Update(address, old, row);
            else
                objects.Insert(row);
        }
        TSecTable system(connection_, kSecSysPrivTable);
        // System privileges the group already holds are skipped, so repeating a call inserts no
        // duplicates; GrantOption is always stored as false.
        for (TSystemPrivilege privilege : privileges.System) {
            if (system.Find(
                    [&](const TRecordBuffer& r) {
                        return system.Int(r, "GroupID") == id &&
                               system.Int(r, "PrivilegeID") == int(privilege);
                    },
                    nullptr))
                continue;
            TRecordBuffer row = system.NewRow();
            system.Set(row, "GroupID", int64_t(id));
            system.Set(row, "PrivilegeID", int64_t(privilege));
            system.Set(row, "GrantOption", false);
            system.Insert(row);
        }
    });
}

// Deletes at most the first matching grant; a grant that does not exist is not an error.
void TSecurityManager::RevokePrivileges(const std::string& group, int object_type, int object_id,
                                        TObjectPrivilege privilege) {
    RequireLoggedOn("TSecurityManager.RevokePrivileges");
    if (!administrator_)
        RaiseUdbError(kErrNoPrivilege, "", kComponent, "TSecurityManager.RevokePrivileges");
    RequireEditableGroup(group, "TSecurityManager.RevokePrivileges");
    int id = RequireGroupID(group);
    TSecTable objects(connection_, kSecObjPrivTable);
    TRecordBuffer row;
    uint32_t address = objects.Find(
        [&](const TRecordBuffer& r) {
            return objects.Int(r, "GroupID") == id && objects.Int(r, "ObjectType") == object_type &&
                   objects.Int(r, "ObjectID") == object_id &&
                   objects.Int(r, "PrivilegeID") == int(privilege);
        },
        &row);
    if (address) objects.Delete(address, row);
}

// Deletes at most the first matching row, and a privilege the group lacks is silently ignored.
void TSecurityManager::RevokeSystemPrivilege(const std::string& group, TSystemPrivilege privilege) {
    RequireLoggedOn("TSecurityManager.RevokeSystemPrivilege");
    if (!administrator_)
        RaiseUdbError(kErrNoPrivilege, "", kComponent, "TSecurityManager.RevokeSystemPrivilege");
    RequireEditableGroup(group, "TSecurityManager.RevokeSystemPrivilege");
    int id = RequireGroupID(group);
    TSecTable system(connection_, kSecSysPrivTable);
    TRecordBuffer row;
    uint32_t address = system.Find(
        [&](const TRecordBuffer& r) {
            return system.Int(r, "GroupID") == id && system.Int(r, "PrivilegeID") == int(privilege);
        },
        &row);
    if (address) system.Delete(address, row);
}

}  // namespace pgh
