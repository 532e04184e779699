// The trust check of a working directory: the database's -wal and -shm files are held to the
// same rule as the database, and a directory on a network share is refused.
#include "data/workdir_trust.h"
#include "support/workdir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <fstream>

using namespace ems;
namespace fs = std::filesystem;

namespace {

// Statfs types: ext4 and tmpfs keep the data here, the others are shares.
constexpr long ext4 = 0xEF53, tmpfs = 0x01021994, nfs = 0x6969, smb = 0x517B,
               cifs = static_cast<long>(0xFF534D42UL), smb2 = static_cast<long>(0xFE534D42UL);

class ProbeScope {
public:
    explicit ProbeScope(long type) {
        set_file_system_type_probe([type](const fs::path&) { return std::optional<long>(type); });
    }
    ~ProbeScope() { set_file_system_type_probe({}); }
};

TEST(WorkdirTrust, TheDatabasesCompanionsOthersCanWriteAreTightenedAndNamed) {
    test::WorkDir work;
    for (const char* name : {"ems.db-wal", "ems.db-shm"}) {
        std::ofstream(name) << "";
        fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_write | fs::perms::others_write);
    }
    const auto notices = secure_working_directory(work.path());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find("ems.db-wal could be changed by other users"), std::string::npos)
        << notices[0];
    EXPECT_NE(notices[1].find("ems.db-shm could be changed by other users"), std::string::npos)
        << notices[1];
    EXPECT_EQ(test::file_mode("ems.db-wal"), 0600u);
    EXPECT_EQ(test::file_mode("ems.db-shm"), 0600u);
}

TEST(WorkdirTrust, ACompanionOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    test::WorkDir work;
    for (const char* name : {"ems.db-wal", "ems.db-shm"}) {
        std::ofstream(name) << "";
        ASSERT_EQ(::chown(name, nobody->pw_uid, nobody->pw_gid), 0);
        try {
            secure_working_directory(work.path());
            ADD_FAILURE() << name << " of another user passed";
        } catch (const UntrustedWorkdir& e) {
            EXPECT_NE(std::string(e.what()).find(std::string(name) + " belongs to another user"),
                      std::string::npos)
                << e.what();
        }
        fs::remove(name);
    }
}

TEST(WorkdirTrust, ADirectoryOnANetworkFileSystemIsRefusedNamingTheReasonAndTheGuide) {
    const std::pair<long, std::optional<std::string>> cases[] = {
        {ext4, std::nullopt}, {tmpfs, std::nullopt}, {nfs, "NFS"},
        {smb, "SMB/CIFS"},    {cifs, "SMB/CIFS"},    {smb2, "SMB/CIFS"},
    };
    test::WorkDir work;
    for (const auto& [type, name] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(network_file_system(type), name);
        ProbeScope probe(type);
        if (!name) {
            EXPECT_NO_THROW(secure_working_directory(work.path()));
            continue;
        }
        try {
            secure_working_directory(work.path());
            ADD_FAILURE() << "a share was used";
        } catch (const NetworkWorkdir& e) {
            const std::string what = e.what();
            EXPECT_NE(
                what.find(work.path().string() + " is on a network file system (" + *name + ")"),
                std::string::npos)
                << what;
            EXPECT_NE(what.find("docs/guide.md"), std::string::npos) << what;
        }
    }
}

// A directory not made yet is judged by the one it would be made in.
TEST(WorkdirTrust, ADirectoryNotMadeYetIsJudgedByTheNearestOneAboveIt) {
    test::WorkDir work(false);
    fs::path asked;
    set_file_system_type_probe([&](const fs::path& p) {
        asked = p;
        return std::optional<long>(nfs);
    });
    EXPECT_THROW(refuse_network_file_system(work.path() / "new" / "office"), NetworkWorkdir);
    set_file_system_type_probe({});
    EXPECT_EQ(asked, fs::absolute(work.path()));
    EXPECT_NO_THROW(refuse_network_file_system(work.path() / "new" / "office"));
}

} // namespace
