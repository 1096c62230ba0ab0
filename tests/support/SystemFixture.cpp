#include "SystemFixture.h"

#include <atomic>
#include <unistd.h>

void SystemTest::SetUp()
{
    static std::atomic<int> serial{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    tmp = std::filesystem::temp_directory_path() /
          ("qvtest-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + "-" + info->name());
    std::filesystem::create_directories(tmp / "env");
    std::filesystem::create_directories(tmp / "envarc");
    std::filesystem::create_directories(tmp / "sys");
    host::SystemConfig cfg;
    cfg.envDir = tmp / "env";
    cfg.envarcDir = tmp / "envarc";
    cfg.sysDir = tmp / "sys";
    cfg.libsDir = QV_LIBS_DIR;
    sys = std::make_unique<host::System>(cfg);
    // T: in memory as on the platform; ENV: stays on disk here, since tests
    // look at what the library stored there as files on the host.
    sys->SetAssign("T", "RAM:T");
    sys->faults().CountCalls(true); // tests walk every failure point by the counts
    IExec = sys->IExec();
    sys->AdoptThread("test");
    baseline_ = sys->counts().Take();
}

void SystemTest::TearDown()
{
    // What the tests prove they prove of a host that counts and checks.
    EXPECT_TRUE(sys->checks()) << "a test ran with the host's checks off";
    EXPECT_EQ(sys->counts().Take(), baseline_) << "resources left behind";
    // A test that provokes a misuse on purpose takes it off the record itself.
    for (const std::string& what : sys->misuses().Take())
        ADD_FAILURE() << "misuse the real system would punish: " << what;
    sys.reset();
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
}
