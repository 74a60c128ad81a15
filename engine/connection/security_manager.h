#pragma once
// TSecurityManager: users, groups and privileges of a database with users (security mode 2),
// kept in its four security tables:
//
//   "$SYSTBL_SECGROUPS"   GroupID (auto-increment), GroupName
//   "$SYSTBL_SECUSERS"    UserID (auto-increment), UserName, Pwd0..Pwd4 (the SHA-1 words of the
//                         password, never the password), GroupID, DateCreated, DateLastModified,
//                         DateLastPWordChange
//   "$SYSTBL_SECOBJPRIV"  GroupID, ObjectType, ObjectID, PrivilegeID, ALL, FieldsShort,
//                         FieldsLong, GrantOption: one row per group, object and operation allowed
//   "$SYSTBL_SECSYSPRIV"  GroupID, PrivilegeID, GrantOption: one row per group and system
//                         privilege held
//
// The group "administrators" holds every privilege; it cannot be renamed, deleted or given other
// privileges (10123), and only its members may change privileges (10624). Its user
// "administrator" is made by the first logon under that name, with the initial password of
// crypto_settings.h.
//
// Owned by the database connection, which creates it when it connects to a database with users
// and drops it on disconnect. One thread.

#include <string>
#include <vector>

namespace pgh {

class TDatabaseConnection;

// What a group may do with an object (a table, named by its object identifier of
// "$SYSTBL_OBJECTIDREF").
enum class TObjectPrivilege {
    opCreateObject,
    opDeleteObject,
    opOpenObject,
    opAlterObject,
    opInsertData,
    opDeleteData,
    opReadData,
    opUpdateData,
};
inline constexpr int kObjectPrivilegeCount = 8;

enum class TSystemPrivilege { spViewUsers, spEditUsers, spViewGroups, spEditGroups };
inline constexpr int kSystemPrivilegeCount = 4;

// "Create Object", ..., "Update data"; "View users", ..., "Edit groups".
const char* ObjectPrivilegeName(TObjectPrivilege privilege);
const char* SystemPrivilegeName(TSystemPrivilege privilege);

inline constexpr int kObjectTypeTable = 0;

struct TObjectPrivilegeGrant {
    int ObjectType = kObjectTypeTable;
    int ObjectID = 0;
    TObjectPrivilege Privilege = TObjectPrivilege::opReadData;
    bool All = true;     // every field, else only Fields
    std::string Fields;  // field names separated by ";"
    bool GrantOption = false;

    bool operator==(const TObjectPrivilegeGrant&) const = default;
};

struct TGroupPrivileges {
    std::vector<TObjectPrivilegeGrant> Objects;
    std::vector<TSystemPrivilege> System;
};

inline constexpr const char* kAdministratorsGroup = "administrators";
inline constexpr const char* kAdministratorUser = "administrator";

class TSecurityManager {
  public:
    explicit TSecurityManager(TDatabaseConnection& connection);
    TSecurityManager(const TSecurityManager&) = delete;
    TSecurityManager& operator=(const TSecurityManager&) = delete;

    // Logs the user on: 10036 for an unknown user or a wrong password, 10036 with "The password
    // has expired" when the expiry period has run out (never for "administrator"). The first
    // logon of "administrator" while no group "administrators" exists creates both. Loads the
    // privileges of the user's group.
    void Logon(const std::string& user, const std::string& password, const std::string& database);
    void Logoff();
    bool LoggedOn() const { return logged_on_; }
    const std::string& UserName() const { return user_; }
    bool IsAdministrator() const { return logged_on_ && administrator_; }

    // Groups: editing needs "Edit groups", listing "View groups".
    void AddGroup(const std::string& group);
    void RenameGroup(const std::string& group, const std::string& new_name);
    // Refused (10123) while users belong to the group.
    void DeleteGroup(const std::string& group);
    std::vector<std::string> ListGroupNames();

    // Users: editing needs "Edit users" (a user may change their own password), listing
    // "View users". Names are 1 to 30 characters.
    void AddUser(const std::string& user, const std::string& password, const std::string& group);
    void DeleteUser(const std::string& user);
    void ChangeGroup(const std::string& user, const std::string& group);
    void ChangePassword(const std::string& user, const std::string& password);
    // The users of group, or of every group when group is empty.
    std::vector<std::string> ListUserNames(const std::string& group = {});

    // The privileges of a group ("administrators": every privilege on every table).
    TGroupPrivileges GetPrivileges(const std::string& group);
    // Adds (or replaces) grants of a group; RevokePrivileges removes the group's grants of one
    // privilege on one object. Only members of "administrators" may (10624).
    void SetPrivileges(const std::string& group, const TGroupPrivileges& privileges);
    void RevokePrivileges(const std::string& group, int object_type, int object_id,
                          TObjectPrivilege privilege);
    void RevokeSystemPrivilege(const std::string& group, TSystemPrivilege privilege);

    // Days after a password change when it expires; 0 or less: never.
    void SetPasswordExpiryPeriod(int days) { expiry_days_ = days; }
    int PasswordExpiryPeriod() const { return expiry_days_; }

    // What the user logged on may do (the privileges loaded at logon).
    bool HasObjectPrivilege(int object_id, TObjectPrivilege privilege) const;
    bool HasSystemPrivilege(TSystemPrivilege privilege) const;

  private:
    int FindGroupID(const std::string& group);
    int RequireGroupID(const std::string& group);
    int CreateGroup(const std::string& group);
    void CreateUser(const std::string& user, const std::string& password, int group_id);
    void RequireLoggedOn(const char* operation) const;
    void RequireSystemPrivilege(TSystemPrivilege privilege, const char* operation) const;
    void RequireEditableGroup(const std::string& group, const char* operation) const;
    void LoadPrivileges(int group_id);

    TDatabaseConnection& connection_;
    bool logged_on_ = false;
    bool administrator_ = false;
    std::string user_;
    int group_id_ = 0;
    int expiry_days_ = 0;
    TGroupPrivileges privileges_;  // of the user's group, loaded at logon
};

}  // namespace pgh
