// Backup from the phone: files below the chosen folder only, unique names, cancel, failures.
// The link stays down, so the acknowledgements are dropped.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <fstream>
#include <map>

#include "connection/socket/device_connection_manager.h"
#include "phonedata/files/file_backup.h"
#include "recording_updater.h"
#include "support/temp_dirs.h"

namespace kesto::phonedata {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with "" does not prove that
// the file exists.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one processor against a real but unconnected link and a page that records what is posted to
// it. Tests feed packets in the order the phone would send them, then look at the disk below the
// save folder and at the recorded end messages.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        names.assign(kesto::connection::DataChannelNames().begin(), kesto::connection::DataChannelNames().end());
        link = std::make_unique<kesto::connection::DeviceConnectionManager>(names);
        // The save folder sits one level below the temporary folder, so a path that climbs out
        // with ".." would land where a test can still look for it.
        save = dir.path() / "save";
        fs::create_directories(save);
        processor = std::make_unique<CFileBackupProcessor>(&page, link.get());
        processor->SetSaveFolder(save.wstring());
    }
    // The meta text is a kind and a value divided by a colon, and the content holds the file's
    // bytes. The codes in front are the same for each packet, so only meta and content decide what
    // happens.
    void Packet(const std::string& meta, const std::string& content = "") {
        processor->Process(0x50, 0x110, 0x1000, 1, meta, content);
    }
    // An end message carries 2 and then the number of files that were not written, so {2774, 2, 0}
    // is a job without failures.
    std::vector<kesto::test::PostedMessage> Ends() { return page.bus.Messages(2774); }

    // Members are destroyed in reverse order: the processor goes first, while the page and the
    // link it was given pointers to still exist.
    kesto::test::TempDir dir;
    fs::path save;
    std::deque<std::string> names;
    std::unique_ptr<kesto::connection::DeviceConnectionManager> link;
    kesto::test::RecordingUpdater page;
    std::unique_ptr<CFileBackupProcessor> processor;
};

// No number of files is set here, so the job ends when a file is complete and the 100 announced
// bytes have arrived. The DCIM folder does not exist beforehand and is created on the way.
TEST_F(BackupTest, WholeFileEndsTheJob) {
    Packet("backup_all_files_size:100");
    Packet("backup_total:DCIM/a.jpg", std::string(100, 'x'));
    EXPECT_EQ(ReadAll(save / "DCIM" / "a.jpg"), std::string(100, 'x'));
    EXPECT_EQ(Ends(), (std::vector<kesto::test::PostedMessage>{{2774, 2, 0}}));
}

TEST_F(BackupTest, CollisionsGetCountersAndChunksJoin) {
    // This file is there before the backup starts; it must keep its content, which pushes the
    // first arriving name.ext to the counter 1 and the second to 2.
    std::ofstream(save / "name.ext") << "old";
    Packet("backup_all_files_size:18");
    Packet("backup_total:name.ext", "one");
    // The three chunks repeat the phone's name for the file, yet they must all go to name(2).ext,
    // the name picked at the start chunk: "tw", "o-" and "xx" join to "two-xx".
    Packet("backup_start:name.ext", "tw");
    Packet("backup_moving:name.ext", "o-");
    Packet("backup_end:name.ext", "xx");
    Packet("backup_total:noext", "n");
    Packet("backup_total:noext", "m");
    // The counter goes into the file's own name, never into a dotted folder's.
    Packet("backup_total:x.d/README", "r");
    Packet("backup_total:x.d/README", "s");
    // The leading dot of .profile does not begin an extension, so the counter goes to the end of
    // the name and not in front of the dot.
    Packet("backup_total:.profile", "p");
    Packet("backup_total:.profile", "q");
    EXPECT_EQ(ReadAll(save / "name.ext"), "old");
    EXPECT_EQ(ReadAll(save / "name(1).ext"), "one");
    EXPECT_EQ(ReadAll(save / "name(2).ext"), "two-xx");
    EXPECT_EQ(ReadAll(save / "noext"), "n");
    EXPECT_EQ(ReadAll(save / "noext(1)"), "m");
    EXPECT_EQ(ReadAll(save / "x.d" / "README(1)"), "s");
    EXPECT_EQ(ReadAll(save / ".profile(1)"), "q");
}

TEST_F(BackupTest, PathsOutsideTheFolderAreRefused) {
    fs::create_directories(dir.path() / "outside");
    // By its text link/z.txt stays inside the save folder; only following the symbolic link shows
    // that it leads out.
    fs::create_symlink(dir.path() / "outside", save / "link");
    const char* bad[] = {"../escape.txt", "/etc/passwd", "a//b.txt", "./x.txt", "a/../../y.txt", "link/z.txt", "x/"};
    // Each refused file below brings one byte, so the announced size equals the number of paths,
    // 7. The bytes of refused files have to count as arrived, or the job would never reach its
    // total.
    Packet("backup_all_files_size:" + std::to_string(std::size(bad)));
    for (const char* path : bad) Packet(std::string("backup_total:") + path, "!");
    EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
    EXPECT_FALSE(fs::exists(save / "x.txt"));
    // The job still ends, reporting every file it could not write.
    EXPECT_EQ(Ends(), (std::vector<kesto::test::PostedMessage>{{2774, 2, static_cast<intptr_t>(std::size(bad))}}));
    // A refused folder creates nothing.
    Packet("backup_folder:../up");
    EXPECT_FALSE(fs::exists(dir.path() / "up"));
}

// The parent folder cannot be made because a plain file has its name. The six bytes come as three
// chunks of two: the first two chunks must not end the job, the last one must, and the file counts
// as one failure rather than three.
TEST_F(BackupTest, UnwritableFolderSkipsChunksButCountsThem) {
    Packet("backup_all_files_size:6");
    std::ofstream(save / "blocker") << "file";
    Packet("backup_start:blocker/f.bin", "ab");  // "blocker" is a file, not a folder
    Packet("backup_moving:blocker/f.bin", "cd");
    EXPECT_TRUE(Ends().empty());
    Packet("backup_end:blocker/f.bin", "ef");
    EXPECT_EQ(Ends(), (std::vector<kesto::test::PostedMessage>{{2774, 2, 1}}));
    EXPECT_EQ(processor->FailedFiles(), 1);
}

TEST_F(BackupTest, CancelDeletesThePartialFileAndStopsHandling) {
    Packet("backup_all_files_size:10");
    Packet("backup_start:big.bin", "12345");
    EXPECT_TRUE(fs::exists(save / "big.bin"));
    // The partial file goes away at the cancel itself, without waiting for another packet.
    processor->SetCanceled(true);
    EXPECT_FALSE(fs::exists(save / "big.bin"));
    // These five bytes would complete the announced ten, so both the absent file and the absent
    // end message show that the packet was dropped.
    Packet("backup_end:big.bin", "67890");
    EXPECT_FALSE(fs::exists(save / "big.bin"));
    EXPECT_TRUE(Ends().empty());
    processor->SetCanceled(false);
    Packet("nocolon", "abc");  // acknowledged, otherwise ignored
    EXPECT_TRUE(Ends().empty());
}

// The job ends when its last file has ended, not when the announced byte count has arrived: a
// file that grew after the phone counted the job is written whole, and a job of known files ends
// with its last file though one shrank meanwhile. A file that never gets its last chunk (the next
// file or a new job starts first) is removed and counted as not written.
TEST_F(BackupTest, TheJobEndsWithItsLastFileAndAFileNotArrivedWholeIsRemoved) {
    struct Step {
        std::string meta, content;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::map<std::string, std::string> kept;  // the files below the save folder afterwards
        std::vector<kesto::test::PostedMessage> ends;
        int32_t expectedFiles = 0;  // what the page said the job holds (0: a folder among them)
        size_t endsAfter = 0;       // the step after which the job has ended (0: the last one), none before
    };
    // Ten bytes are announced but only 4 + 2 + 1 = 7 arrive. With two files expected the job ends
    // at the second; with three, or with the number unknown, it has to stay open.
    const std::vector<Step> shrank = {{"backup_all_files_size:10", ""},
                                      {"backup_total:one.txt", "1111"},
                                      {"backup_start:short.bin", "22"},
                                      {"backup_end:short.bin", "2"}};
    const std::map<std::string, std::string> shrankKept = {{"one.txt", "1111"}, {"short.bin", "222"}};
    // With a number of files set, the job ends when that many have been completed or given up,
    // whatever the byte count: in "empty files last" all 4 bytes are there after one.txt, yet two
    // files are still due. Without a number, the bytes must have reached the total and a file must
    // be complete: "the last file grew" has its 6 bytes after the second chunk but ends only after
    // the third, with 8 written. A file cut off by a new job is removed but does not show in the
    // new job's failure number.
    const Case cases[] = {
        {"a file shrank, two files expected", shrank, shrankKept, {{2774, 2, 0}}, 2},
        {"a file shrank, three files expected", shrank, shrankKept, {}, 3},
        {"a file shrank, a folder among them", shrank, shrankKept, {}, 0},
        {"a file cut off, two files expected",
         {{"backup_all_files_size:10", ""}, {"backup_start:cut.bin", "cc"}, {"backup_total:next.txt", "nnnn"}},
         {{"next.txt", "nnnn"}},
         {{2774, 2, 1}},
         2},
        {"the last file grew",
         {{"backup_all_files_size:6", ""},
          {"backup_start:grown.bin", "aaa"},
          {"backup_moving:grown.bin", "bbb"},
          {"backup_end:grown.bin", "cc"}},
         {{"grown.bin", "aaabbbcc"}},
         {{2774, 2, 0}}},
        {"an earlier file grew",
         {{"backup_all_files_size:8", ""},
          {"backup_total:one.txt", "1111"},
          {"backup_start:two.bin", "22"},
          {"backup_moving:two.bin", "22"},
          {"backup_end:two.bin", "22"}},
         {{"one.txt", "1111"}, {"two.bin", "222222"}},
         {{2774, 2, 0}}},
        {"a file cut after the total was reached",
         {{"backup_all_files_size:4", ""},
          {"backup_start:cut.bin", "cccc"},
          {"backup_moving:cut.bin", "cc"},
          {"backup_total:next.txt", "n"}},
         {{"next.txt", "n"}},
         {{2774, 2, 1}}},
        {"a file cut before the total was reached",
         {{"backup_all_files_size:6", ""}, {"backup_start:cut.bin", "cc"}, {"backup_total:next.txt", "nnnn"}},
         {{"next.txt", "nnnn"}},
         {{2774, 2, 1}}},
        {"an empty file among them",
         {{"backup_all_files_size:4", ""}, {"backup_total:empty.txt", ""}, {"backup_total:one.txt", "1111"}},
         {{"empty.txt", ""}, {"one.txt", "1111"}},
         {{2774, 2, 0}},
         2},
        {"an empty file alone", {{"backup_all_files_size:0", ""}, {"backup_total:empty.txt", ""}}, {{"empty.txt", ""}}, {{2774, 2, 0}}, 1},
        {"empty files last",
         {{"backup_all_files_size:4", ""},
          {"backup_total:one.txt", "1111"},
          {"backup_total:e1.txt", ""},
          {"backup_total:e2.txt", ""}},
         {{"one.txt", "1111"}, {"e1.txt", ""}, {"e2.txt", ""}},
         {{2774, 2, 0}},
         3},
        {"all files empty",
         {{"backup_all_files_size:0", ""}, {"backup_total:e1.txt", ""}, {"backup_total:e2.txt", ""}},
         {{"e1.txt", ""}, {"e2.txt", ""}},
         {{2774, 2, 0}},
         2},
        {"a file after the last expected one is written, not told",
         {{"backup_all_files_size:1", ""}, {"backup_total:one.txt", "1"}, {"backup_total:two.txt", "2"}},
         {{"one.txt", "1"}, {"two.txt", "2"}},
         {{2774, 2, 0}},
         1,
         2},
        {"a new job starts in the middle of a file",
         {{"backup_all_files_size:10", ""},
          {"backup_start:cut.bin", "cc"},
          {"backup_all_files_size:1", ""},
          {"backup_total:next.txt", "n"}},
         {{"next.txt", "n"}},
         {{2774, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, since names such as one.txt come back and would otherwise
        // receive counters.
        const fs::path folder = dir.path() / c.name;
        fs::create_directories(folder);
        processor->SetSaveFolder(folder.wstring());
        processor->SetExpectedFiles(c.expectedFiles);
        // The page and the processor serve all cases, so earlier end messages have to be cleared
        // or they would count for this case.
        page.bus.Clear();
        const size_t endsAfter = c.endsAfter ? c.endsAfter : c.steps.size();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            Packet(c.steps[i].meta, c.steps[i].content);
            // Steps count from 1 in endsAfter, so with the value 2 only the first step is checked
            // for silence. The comparison after the loop then covers later steps too, because a
            // second end message would make the lists differ.
            if (i + 1 < endsAfter) EXPECT_TRUE(Ends().empty()) << "ended after step " << i + 1;
        }
        std::map<std::string, std::string> kept;
        for (const auto& entry : fs::directory_iterator(folder))
            kept[entry.path().filename().string()] = ReadAll(entry.path());
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(Ends(), c.ends);
    }
}

// A job the phone falls silent in ends, once, at the first look that finds no packet since the
// one before: the files that never came and the one cut off count as not written, and the cut one
// is removed.
TEST(BackupSilence, ASilentPhoneEndsTheJobOnceAtTheNextLook) {
    struct Step {
        std::string meta, content;
    };
    struct Case {
        const char* name;
        int32_t expectedFiles;
        std::vector<Step> steps;
        std::map<std::string, std::string> kept;
        // With a known number of files this is the number expected minus those written whole, such
        // as 3 - 1 = 2. With 0 expected it is 1, for a file cut off as well as for bytes that
        // never came after complete files.
        intptr_t failed;
    };
    const Case cases[] = {
        {"size 0 and nothing sent", 1, {{"backup_all_files_size:0", ""}}, {}, 1},
        {"nothing at all", 2, {}, {}, 2},
        {"silent in the middle of a file",
         2,
         {{"backup_all_files_size:10", ""}, {"backup_total:one.txt", "1111"}, {"backup_start:two.bin", "22"}},
         {{"one.txt", "1111"}},
         1},
        {"silent before the last files", 3, {{"backup_all_files_size:4", ""}, {"backup_total:one.txt", "1111"}}, {{"one.txt", "1111"}}, 2},
        {"silent in a folder's file", 0, {{"backup_all_files_size:10", ""}, {"backup_start:DCIM/a.bin", "aa"}}, {}, 1},
        {"silent after a folder's files", 0, {{"backup_all_files_size:10", ""}, {"backup_total:a.txt", "aa"}}, {{"a.txt", "aa"}}, 1},
    };
    // No fixture here, because each case needs a fresh processor. The link is declared outside the
    // loop and so outlives all of them.
    std::deque<std::string> names(kesto::connection::DataChannelNames().begin(), kesto::connection::DataChannelNames().end());
    kesto::connection::DeviceConnectionManager link(names);
    kesto::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.path() / c.name;
        fs::create_directories(folder);
        kesto::test::RecordingUpdater page;
        CFileBackupProcessor processor(&page, &link);
        processor.SetSaveFolder(folder.wstring());
        processor.SetExpectedFiles(c.expectedFiles);
        for (const Step& step : c.steps) processor.Process(0x50, 0x110, 0x1000, 1, step.meta, step.content);
        // The first look after packets only notes that they came. The case without steps skips it:
        // nothing has arrived since the job was set up, so its very first look must already end
        // the job.
        if (!c.steps.empty()) EXPECT_FALSE(processor.EndIfSilentSinceLastLook()) << "packets came since the job opened";
        EXPECT_TRUE(page.bus.Messages(2774).empty());
        EXPECT_TRUE(processor.EndIfSilentSinceLastLook());
        // Once ended, the job must not be ended again by further looks, which would post a second
        // message to the page.
        EXPECT_FALSE(processor.EndIfSilentSinceLastLook());
        EXPECT_EQ(page.bus.Messages(2774), (std::vector<kesto::test::PostedMessage>{{2774, 2, c.failed}}));
        std::map<std::string, std::string> kept;
        // The search goes into subfolders because one case writes to DCIM. Only regular files are
        // recorded, so a folder left empty after its cut file was removed does not matter.
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) kept[entry.path().filename().string()] = ReadAll(entry.path());
        EXPECT_EQ(kept, c.kept);
    }
}

// A file the disk refuses to take whole (here: past the process's file size limit, as on a full
// disk) is removed and counted as not written; the next file is written.
TEST_F(BackupTest, AFileTheDiskDoesNotTakeWholeIsRemovedAndCounted) {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error instead, as on a full disk.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again afterwards without special
    // rights. Ten bytes let the first chunk of 8 through and stop the second, which would make 16,
    // while the 4 bytes of small.txt fit.
    small.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The 20 bytes are 8 + 8 + 4, so the chunk the disk refused has to be counted too for the job
    // to end with small.txt.
    Packet("backup_all_files_size:20");
    Packet("backup_start:big.bin", "12345678");
    Packet("backup_end:big.bin", "90abcdef");
    Packet("backup_total:small.txt", "four");
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The handler comes back only after the limit has been put back, so no write can meet the low
    // limit with the default action in place.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(fs::exists(save / "big.bin"));
    EXPECT_EQ(ReadAll(save / "small.txt"), "four");
    EXPECT_EQ(Ends(), (std::vector<kesto::test::PostedMessage>{{2774, 2, 1}}));
}

// Checks the path rule by itself, with a root that need not exist. Empty paths, absolute paths,
// "." and ".." parts and a trailing slash are refused. A backslash is an ordinary character in a
// file name here, so a\..\b is one name and not a way up.
TEST(BackupPaths, Confinement) {
    const fs::path root = "/r";
    struct Case {
        const char* in;
        const char* out;  // nullptr: refused
    } cases[] = {{"a.txt", "/r/a.txt"}, {"DCIM/x/y.jpg", "/r/DCIM/x/y.jpg"}, {"", nullptr}, {"/abs", nullptr},
                 {"a/./b", nullptr},    {"..", nullptr},                   {"a/", nullptr}, {"a\\..\\b", "/r/a\\..\\b"}};
    for (const auto& c : cases) {
        const auto got = CFileBackupProcessor::ConfinedPath(root, c.in);
        if (!c.out) EXPECT_FALSE(got) << c.in;
        else EXPECT_EQ(got.value_or(""), fs::path(c.out)) << c.in;
    }
}

}  // namespace
}  // namespace kesto::phonedata
