/*
 * Runs the logger against real properties files in temporary folders and reads back the log it
 * leaves. A test writes or copies a properties file, calls InitLogger, logs through the KLOG
 * macros, calls ShutdownLogger and then checks the file. The logger and the current folder are
 * shared by the whole process, so tests shut the logger down and CurrentFolder restores the old
 * folder. LogCapture and LogFolderFor are tested without InitLogger.
 */
#include "foundation/logging/logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "foundation/log.h"
#include "platform/os/files.h"
#include "support/log_capture.h"
#include "support/program_copy.h"
#include "support/temp_dirs.h"

namespace kesto {
namespace {

std::string Content(const std::filesystem::path& file) {
    return platform::ReadRegularFile(file, 64 << 20).value_or("");
}

// Runs with the current folder set to `folder`, as the program does at start-up.
class CurrentFolder {
public:
    // The old folder is saved in the initializer, before the body changes it.
    explicit CurrentFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // Restoring here also covers a failed ASSERT, which returns from the test early.
    ~CurrentFolder() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

void WriteProperties(const std::filesystem::path& file, const std::string& file_name, const char* priority) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // InitLogger reads it. The pattern has no time stamp, which lets tests compare whole lines.
    std::ofstream(file) << "log4cpp.rootCategory=" << priority << ", A\n"
                        << "log4cpp.appender.A=FileAppender\n"
                        << "log4cpp.appender.A.fileName=" << file_name << "  # where the lines go\n"
                        << "log4cpp.appender.A.layout=PatternLayout\n"
                        << "log4cpp.appender.A.layout.ConversionPattern=[%p] %m%n\n";
}

TEST(Logger, TheShippedPropertiesWriteTheLogBesideThem) {
    test::TempHome home;
    test::ProgramDirCopy program({"log4cpp.properties"});
    test::TempDir elsewhere;
    {
        CurrentFolder cwd(program.path());
        ASSERT_TRUE(InitLogger("log4cpp.properties"));
    }
    {
        // Moving away does not move the log.
        CurrentFolder cwd(elsewhere.path());
        KLOG_DEBUG("initialized log config file %s", "log4cpp.properties");
        KLOG_INFO("milestone %d", 2);
        KLOG_ERROR("lost work in %s", "StartDownload");
        ShutdownLogger();
        // Logging after shut-down must be harmless and leave no line; the find for this text below
        // expects npos.
        KLOG_ERROR("after shut-down");
    }
    const std::string log = Content(program / "kesto.log");
    EXPECT_NE(log.find("[DEBUG] initialized log config file log4cpp.properties\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO] milestone 2\n"), std::string::npos);
    EXPECT_NE(log.find("[ERROR] lost work in StartDownload\n"), std::string::npos);
    EXPECT_EQ(log.find("after shut-down"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    struct stat st{};
    ASSERT_EQ(::stat((program / "kesto.log").c_str(), &st), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write the log.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Logger, LinesBelowTheThresholdAreDropped) {
    test::TempDir dir;
    WriteProperties(dir / "log.properties", "quiet.log", "INFO");
    ASSERT_TRUE(InitLogger((dir / "log.properties").string()));
    KLOG_DEBUG("hidden %d", 1);
    KLOG_INFO("shown %d", 2);
    ShutdownLogger();
    // Comparing the whole file also proves that the debug line is absent.
    EXPECT_EQ(Content(dir / "quiet.log"), "[INFO] shown 2\n");
}

TEST(Logger, AMissingOrMalformedFileFailsAndLoggingStaysHarmless) {
    test::TempDir dir;
    EXPECT_FALSE(InitLogger((dir / "missing.properties").string()));
    std::ofstream(dir / "bad.properties") << "log4cpp.rootCategory=DEBUG, A\nlog4cpp.appender.A=NoSuchAppender\n";
    EXPECT_FALSE(InitLogger((dir / "bad.properties").string()));
    // Nothing is asserted here: the test passes if logging and shutting down after a failed start
    // simply return.
    KLOG_ERROR("nowhere %s", "to go");
    ShutdownLogger();
}

TEST(Logger, AReadOnlyProgramFolderSendsRelativeLogsToTheDataRoot) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write into any folder";
    test::TempHome home;
    test::TempDir dir;
    WriteProperties(dir / "log.properties", "kesto.log", "DEBUG");
    // 0500 still allows reading and entering the folder, so the properties file, written
    // beforehand, can be loaded, but no log can be created beside it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0500));
    ASSERT_TRUE(InitLogger((dir / "log.properties").string()));
    KLOG_DEBUG("line %d", 1);
    ShutdownLogger();
    // Write permission comes back so that the temporary folder's contents can be deleted.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0700));
    EXPECT_EQ(Content(home.dataHome() / "KestoPCAssistant" / "P2" / "kesto.log"), "[DEBUG] line 1\n");
}

TEST(LogCapture, RecordsEveryPriorityWhileItLives) {
    {
        test::LogCapture capture;
        KLOG_DEBUG("enter %s......", "DownloadManager::StartDownload");
        KLOG_ERROR("code %d", 7);
        const auto lines = capture.Lines();
        // ASSERT stops the test here, since indexing a shorter list below would be out of bounds.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].priority, log4cpp::Priority::DEBUG);
        EXPECT_EQ(lines[0].message, "enter DownloadManager::StartDownload......");
        EXPECT_EQ(lines[1].priority, log4cpp::Priority::ERROR);
        EXPECT_TRUE(capture.Contains("code 7"));
        EXPECT_FALSE(capture.Contains("password"));
    }
    // The first capture has ended with its block, so a new one must not inherit its two lines.
    test::LogCapture later;
    EXPECT_TRUE(later.Lines().empty());
}

TEST(Logger, LogFolderIsTheFolderOfThePropertiesFileWhenWritable) {
    test::TempHome home;
    test::TempDir dir;
    // The properties file is never created here; the choice depends on its folder alone.
    EXPECT_EQ(LogFolderFor(dir / "log4cpp.properties"), dir.path());
    // A folder nobody can write into (here: one that does not exist) gives way to the data root.
    EXPECT_EQ(LogFolderFor(dir / "gone" / "log4cpp.properties"),
              home.dataHome() / "KestoPCAssistant" / "P2" / "");
}

}  // namespace
}  // namespace kesto
