/*
 * Tests logon and access rules on a database created with security enforced and a master key.
 * SetUp makes a new file for each test. Connect sets the file name and key and installs a
 * BeforeLogin callback before Open. ConnectCode runs a whole connect and turns the outcome into an
 * error code. AddAlice connects a fresh TUdbDataBase as administrator and leaves it connected, so
 * later steps can keep using its security manager. The same file is reopened as different users,
 * and each user should see only the rights granted to them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/components/database_check.h"
#include "engine/components/udb_database.h"
#include "engine/connection/database_connection.h"
#include "engine/connection/security_manager.h"
#include "engine/crypto/crypto_settings.h"
#include "engine/errors/udb_error.h"
#include "engine/records/open_table.h"
#include "engine/schema/system_tables.h"
#include "engine/tests/storage_fixtures.h"
#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::ErrorCodeOf;
using testing::TempDir;

// The same master key is used to create and to open the file, so a logon only has to supply the
// user name and password.
constexpr const char* kKey = "vault key";

// A database with users and groups; connections log on through BeforeLogin.
class SecurityTest : public ::testing::Test {
  protected:
    // The file starts with no stored users. The first test shows that the administrators group and
    // the administrator user appear on the first administrator logon.
    void SetUp() override {
        path_ = dir_.file("Users.udb");
        TUdbDataBase db;
        db.SetDataBaseName(path_);
        db.SetEnforceSecurity(true);
        db.SetMasterKey(kKey);
        db.CreateDatabase();
    }

    // Connects db as user; the key is given up front.
    void Connect(TUdbDataBase& db, const std::string& user, const std::string& password) {
        db.SetDataBaseName(path_);
        db.SetMasterKey(kKey);
        // The lambda captures user and password by value because BeforeLogin stays on db after
        // Connect returns. The fourth string argument is left untouched.
        db.BeforeLogin = [user, password](TUdbDataBase&, std::string& u, std::string& p,
                                          std::string&) {
            u = user;
            p = password;
        };
        db.Open();
    }
    // Returns 0 when the connect succeeds, or else the error code, with the error text in detail.
    // An expiry_days of 0 is passed as is, and the second test shows that 0 turns the expiry check
    // off.
    int ConnectCode(const std::string& user, const std::string& password,
                    std::string* detail = nullptr, int expiry_days = 0) {
        TUdbDataBase db;
        db.PasswordExpiryPeriod = expiry_days;
        int code = ErrorCodeOf([&] { Connect(db, user, password); }, detail);
        // Checks that db is connected exactly when the returned code is 0.
        EXPECT_EQ(db.Connected(), code == 0);
        return code;
    }
    // An administrator session that has made the group "readers" with the user "alice".
    void AddAlice(TUdbDataBase& admin) {
        // The group and user made here stay in the file after admin is destroyed, because later
        // connects as alice rely on them.
        Connect(admin, "administrator", AdminInitialPassword());
        TSecurityManager& security = *admin.SecurityManager();
        security.AddGroup("readers");
        security.AddUser("alice", "alice-pw", "readers");
    }

    TempDir dir_;
    std::string path_;
};

TEST_F(SecurityTest, TheFirstAdministratorLogonCreatesTheGroupAndTheUser) {
    // An unknown user gets the same code as a wrong administrator password.
    EXPECT_EQ(ConnectCode("nobody", "x"), 10036);
    // Not even the first logon is let in without the initial password.
    EXPECT_EQ(ConnectCode("administrator", "anything at all"), 10036);
    EXPECT_EQ(ConnectCode("nobody", AdminInitialPassword()), 10036);
    {
        TUdbDataBase db;
        // The name "Administrator" is accepted here while the listed user is "administrator". The
        // second test also logs on as "ALICE", so user names are matched without regard to case.
        Connect(db, "Administrator", AdminInitialPassword());
        EXPECT_TRUE(db.EnforceSecurity());
        TSecurityManager* security = db.SecurityManager();
        ASSERT_NE(security, nullptr);
        EXPECT_TRUE(security->IsAdministrator());
        EXPECT_EQ(security->ListGroupNames(), std::vector<std::string>{"administrators"});
        EXPECT_EQ(security->ListUserNames(), std::vector<std::string>{"administrator"});
        // The password is kept as its digest only.
        std::unique_ptr<TOpenTable> users = db.Connection().OpenTable(kSecUsersTable);
        // There is exactly one row: the administrator.
        EXPECT_EQ(users->RecordCount(), 1u);
    }
    // The file is read after db has gone out of scope and closed.
    const std::string raw = testing::ReadFile(path_);
    EXPECT_EQ(raw.find("administrator"), std::string::npos) << "security tables are enciphered";

    // From now on the administrator has the initial password.
    EXPECT_EQ(ConnectCode("administrator", "anything at all"), 10036);
    EXPECT_EQ(ConnectCode("administrator", AdminInitialPassword()), 0);
    EXPECT_EQ(ConnectCode("nobody", AdminInitialPassword()), 10036);
    TConnectLogin login;
    login.MasterKey = kKey;
    // CheckDatabaseFile returns a list of problems, and an empty list means none were found.
    EXPECT_EQ(CheckDatabaseFile(path_, login), std::vector<std::string>{});
}

TEST_F(SecurityTest, UsersLogOnWithTheirPasswordsUntilTheyExpire) {
    {
        TUdbDataBase admin;
        AddAlice(admin);
        // An administrator changes another user's password, and the old one stops working.
        admin.SecurityManager()->ChangePassword("alice", "new-pw");
    }
    EXPECT_EQ(ConnectCode("alice", "alice-pw"), 10036);
    EXPECT_EQ(ConnectCode("ALICE", "new-pw"), 0);
    // A 30-day period passes here because the password was changed moments ago.
    EXPECT_EQ(ConnectCode("alice", "new-pw", nullptr, 30), 0);

    {
        // Alice last changed her password 40 days ago.
        TUdbDataBase admin;
        Connect(admin, "administrator", AdminInitialPassword());
        std::unique_ptr<TOpenTable> users = admin.Connection().OpenTable(kSecUsersTable);
        const TInternalFieldDef& name = *users->Def().FindField("UserName");
        const TInternalFieldDef& changed = *users->Def().FindField("DateLastPWordChange");
        TRecordBuffer row;
        // The loop visits every user row, picks out alice's, and rewrites it. The current row is
        // passed as the old image and the copy as the new one, so only DateLastPWordChange moves
        // back by 40 days.
        for (uint32_t address : users->OrderedAddresses()) {
            ASSERT_TRUE(users->ReadRecord(address, row));
            if (GetFieldValue(row, name) != TFieldValue(std::string("alice"))) continue;
            TRecordBuffer older = row;
            SetFieldValue(older, changed, CurrentDateTime() - 40);
            users->UpdateRecord(address, row, older, users->Records().Blobs());
        }
    }
    std::string detail;
    // The password is 40 days old. A 30-day period refuses it, a 60-day period allows it, and 0
    // skips the check.
    EXPECT_EQ(ConnectCode("alice", "new-pw", &detail, 30), 10036);
    EXPECT_EQ(detail, "The password has expired");
    EXPECT_EQ(ConnectCode("alice", "new-pw", nullptr, 60), 0);
    EXPECT_EQ(ConnectCode("alice", "new-pw", nullptr, 0), 0);
    // The administrator's password never expires.
    EXPECT_EQ(ConnectCode("administrator", AdminInitialPassword(), nullptr, 1), 0);
}

TEST_F(SecurityTest, TheAdministratorsGroupCannotBeChangedAndOnlyItsMembersGrantPrivileges) {
    TUdbDataBase admin;
    AddAlice(admin);
    TSecurityManager& security = *admin.SecurityManager();
    TGroupPrivileges read_people;
    TObjectPrivilegeGrant grant;
    grant.ObjectID = 1;
    grant.Privilege = TObjectPrivilege::opReadData;
    read_people.Objects.push_back(grant);
    read_people.System.push_back(TSystemPrivilege::spViewUsers);
    // All six changes must fail with the same code. They change the administrators group, take its
    // name for another group, or delete the administrator user.
    for (auto change : std::vector<std::function<void()>>{
             [&] { security.RenameGroup("administrators", "admins"); },
             [&] { security.DeleteGroup("Administrators"); },
             [&] { security.SetPrivileges("administrators", read_people); },
             [&] {
                 security.RevokePrivileges("administrators", kObjectTypeTable, 1,
                                           TObjectPrivilege::opReadData);
             },
             [&] { security.RenameGroup("readers", "administrators"); },
             [&] { security.DeleteUser("administrator"); }})
        EXPECT_EQ(ErrorCodeOf(change), 10123);
    // A group that still has members cannot be deleted.
    EXPECT_EQ(ErrorCodeOf([&] { security.DeleteGroup("readers"); }), 10123) << "alice is in it";

    // GetPrivileges returns exactly the object and system grants that were set.
    security.SetPrivileges("readers", read_people);
    TGroupPrivileges got = security.GetPrivileges("readers");
    EXPECT_EQ(got.Objects, read_people.Objects);
    EXPECT_EQ(got.System, read_people.System);
    // The administrators group holds one entry for every system privilege.
    EXPECT_EQ(security.GetPrivileges("administrators").System.size(),
              size_t(kSystemPrivilegeCount));
    // Closed before alice connects on her own handle.
    admin.Close();

    TUdbDataBase alice;
    Connect(alice, "alice", "alice-pw");
    TSecurityManager& mine = *alice.SecurityManager();
    EXPECT_FALSE(mine.IsAdministrator());
    // alice gets her rights through her membership in readers. Only opReadData on object 1 was
    // granted, so opUpdateData is refused.
    EXPECT_TRUE(mine.HasObjectPrivilege(1, TObjectPrivilege::opReadData));
    EXPECT_FALSE(mine.HasObjectPrivilege(1, TObjectPrivilege::opUpdateData));
    EXPECT_EQ(mine.ListUserNames("readers"), std::vector<std::string>{"alice"});
    // A non-administrator may list the members of her own group but gets 10624 when she sets
    // privileges, adds users or lists groups.
    EXPECT_EQ(ErrorCodeOf([&] { mine.SetPrivileges("readers", read_people); }), 10624);
    EXPECT_EQ(ErrorCodeOf([&] { mine.AddUser("bob", "pw", "readers"); }), 10624);
    EXPECT_EQ(ErrorCodeOf([&] { mine.ListGroupNames(); }), 10624);
    // Changing one's own password needs no privilege.
    mine.ChangePassword("alice", "alice-2");
    alice.Close();
    EXPECT_EQ(ConnectCode("alice", "alice-2"), 0);
}

TEST_F(SecurityTest, AFailedLogonIsAskedAgainOnlyWhenTheAskerAllowsIt) {
    {
        TUdbDataBase admin;
        AddAlice(admin);
    }
    // The dialog's way: the error is passed back and the user tries again.
    TDatabaseConnection connection(path_);
    std::vector<std::string> failures;
    connection.Login.MasterKey = kKey;
    connection.Login.AskAgainAfterFailedLogon = true;
    // OnLogin is called again after each failed try as long as it returns true. FailedLogon holds
    // the previous error text and is empty on the first call.
    connection.Login.OnLogin = [&](TLoginRequest& request) {
        EXPECT_FALSE(request.AskMasterKey);
        EXPECT_TRUE(request.AskUser);
        EXPECT_EQ(request.DatabaseName, "Users.udb");
        failures.push_back(request.FailedLogon);
        request.UserName = "alice";
        // With two wrong tries and then the right password, OnLogin runs exactly three times.
        request.Password = failures.size() < 3 ? "guess" : "alice-pw";
        return true;
    };
    connection.Connect();
    EXPECT_TRUE(connection.Connected());
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0], "");
    EXPECT_NE(failures[1].find("Bad user name or password"), std::string::npos);
    EXPECT_EQ(connection.SecurityManager()->UserName(), "alice");
    connection.Disconnect();

    // Cancelling the second ask ends the connect with 10015.
    failures.clear();
    // Returning false on the second call cancels the connect, so only two calls happen.
    connection.Login.OnLogin = [&](TLoginRequest& request) {
        failures.push_back(request.FailedLogon);
        request.UserName = "alice";
        request.Password = "guess";
        return failures.size() == 1;
    };
    EXPECT_EQ(ErrorCodeOf([&] { connection.Connect(); }), 10015);
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(failures.size(), 2u);
}

}  // namespace
}  // namespace pgh

namespace pgh {
namespace {

TEST_F(SecurityTest, ARebuildKeepsTheUsersAndNeedsALogon) {
    {
        TUdbDataBase admin;
        AddAlice(admin);
    }
    TUdbDataBase db;
    db.SetDataBaseName(path_);
    db.SetMasterKey(kKey);
    // RebuildDatabase also logs on through BeforeLogin, so a wrong password makes it fail with the
    // same code as a refused connect.
    db.BeforeLogin = [](TUdbDataBase&, std::string& user, std::string& password, std::string&) {
        user = "alice";
        password = "wrong";
    };
    EXPECT_EQ(ErrorCodeOf([&] { db.RebuildDatabase(); }), 10036);
    db.BeforeLogin = [](TUdbDataBase&, std::string& user, std::string& password, std::string&) {
        user = "alice";
        password = "alice-pw";
    };
    // After the rebuild, both alice and the administrator keep their passwords, and the file check
    // finds no problems.
    EXPECT_TRUE(db.RebuildDatabase());
    EXPECT_EQ(ConnectCode("alice", "alice-pw"), 0);
    EXPECT_EQ(ConnectCode("alice", "wrong"), 10036);
    EXPECT_EQ(ConnectCode("administrator", AdminInitialPassword()), 0);
    TConnectLogin login;
    login.MasterKey = kKey;
    EXPECT_EQ(CheckDatabaseFile(path_, login), std::vector<std::string>{});
}

}  // namespace
}  // namespace pgh

namespace pgh {
namespace {

TEST_F(SecurityTest, UsersOpenOnlyTheTablesTheirGroupMayOpen) {
    int people_id = 0;
    {
        TUdbDataBase admin;
        AddAlice(admin);
        TTableDef people =
            admin.Connection().CreateTable("People", {{"Name", TFieldType::ftString, 20}}, {});
        people_id = people.TableID;
        // This open succeeds without any grant, because administrators may open every table.
        admin.Connection().OpenTable("People");  // administrators open everything
    }
    TUdbDataBase alice;
    Connect(alice, "alice", "alice-pw");
    std::string detail;
    // The refusal's detail text is the table name.
    EXPECT_EQ(ErrorCodeOf([&] { alice.Connection().OpenTable("People"); }, &detail), 10624);
    EXPECT_EQ(detail, "People");
    alice.Close();
    {
        TUdbDataBase admin;
        Connect(admin, "administrator", AdminInitialPassword());
        TGroupPrivileges open;
        TObjectPrivilegeGrant grant;
        grant.ObjectID = people_id;
        // opOpenObject on this table's ID is all that readers need to open it.
        grant.Privilege = TObjectPrivilege::opOpenObject;
        open.Objects.push_back(grant);
        admin.SecurityManager()->SetPrivileges("readers", open);
    }
    // The same TUdbDataBase object is reconnected after Close.
    Connect(alice, "alice", "alice-pw");
    // The table was never filled, so the open table holds no records.
    EXPECT_EQ(alice.Connection().OpenTable("People")->RecordCount(), 0u);
}

}  // namespace
}  // namespace pgh
