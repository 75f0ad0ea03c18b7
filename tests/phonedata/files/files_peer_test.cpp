// Restore, backup, export and upload against the simulated phone on loopback.

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>
#include <atomic>
#include <fstream>

#include <sys/stat.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "../../connection/link_fixture.h"
#include "phonedata/export/backup_thread.h"
#include "phonedata/files/file_backup.h"
#include "phonedata/files/file_restore.h"
#include "connection/socket/file_requests.h"
#include "phonesim/demo/demo_storage.h"
#include "phonesim/files/file_tree_phone.h"
#include "phonesim/files/files_phone.h"
#include "phonesim/media/media_bytes.h"
#include "phonesim/media/media_phone.h"
#include "recording_updater.h"
#include "support/temp_dirs.h"
#include "support/test_pictures.h"

namespace kesto::phonedata {
namespace {

namespace fs = std::filesystem;
using kesto::phonesim::BackupItem;
using kesto::phonesim::FilesPhone;

// Byte i is seed + 31 * i modulo 256, so the pattern repeats after 256 bytes and covers every byte
// value, including NUL and line ends. Different seeds keep files of equal length apart.
std::string Bytes(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 31);
    return s;
}

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison with the expected bytes and not as an exception.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FilesPeerTest : public kesto::test::LinkTest {
protected:
    // The phone is attached and its hook set before ConnectAll, so requests sent from the moment
    // of connecting already reach it.
    void SetUp() override {
        LinkTest::SetUp();
        phone.Attach(*server);
        server->SetRequestHook(phone.Hook());
        ASSERT_TRUE(ConnectAll());
    }
    void TearDown() override {
        LinkTest::TearDown();
    }
    kesto::test::TempDir dir;
    FilesPhone phone;
};

// A chunk holds 0x80000 bytes, so the four files need 1, 2, 0 and 3 chunks. The first chunk, a
// whole file, goes out as restore_total. The odd file gives start and end, the empty file sends no
// chunk, and the big one gives start, moving and end: six prefixes in all.
TEST_F(FilesPeerTest, RestoreSendsOneChunkPerReplyWithItsPrefix) {
    const std::string small = Bytes(0x80000, 'a'), odd = Bytes(0x80001, 'b'), big = Bytes(3 * 0x80000, 'c');
    std::ofstream(dir / "exact.bin", std::ios::binary) << small;
    std::ofstream(dir / "odd.bin", std::ios::binary) << odd;
    std::ofstream(dir / "empty.bin", std::ios::binary);
    std::ofstream(dir / "big.bin", std::ios::binary) << big;
    kesto::test::RecordingUpdater page("FileManagerUI");
    auto* processor = new CFileRestoreProcessor(&page, manager.get());
    // The processor has to be on its channel before the worker starts. The worker waits for the
    // phone's reply after a chunk, and that reply finds the processor through the channel.
    manager->AddProcessor(processor, processor->Channel());
    auto paths = std::make_unique<std::vector<std::string>>();
    for (const char* name : {"exact.bin", "odd.bin", "empty.bin", "big.bin"}) paths->push_back((dir / name).string());
    std::atomic<bool> done{false};
    // The list crosses into the thread as a raw pointer, and the unique_ptr built there takes
    // ownership again, so the test must not touch it after release().
    boost::thread worker([processor, list = paths.release(), &done] {
        CFileRestoreProcessor::RestoreFiles(processor, std::unique_ptr<std::vector<std::string>>(list), "/sdcard/in");
        done = true;
    });
    const bool ended = Eventually([&] { return done.load(); }, std::chrono::seconds(60));
    // On a timeout the worker is interrupted and joined before the assertion. It holds a reference
    // to done, and a failed ASSERT leaves the function at once.
    if (!ended) worker.interrupt();
    worker.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(phone.RestorePrefixes(),
              (std::vector<std::string>{"restore_total:", "restore_start:", "restore_end:", "restore_start:",
                                        "restore_moving:", "restore_end:"}));
    const auto files = phone.RestoredFiles();
    EXPECT_EQ(files.at("/sdcard/in/exact.bin"), small);
    EXPECT_EQ(files.at("/sdcard/in/odd.bin"), odd);
    EXPECT_EQ(files.at("/sdcard/in/big.bin"), big);
    EXPECT_EQ(page.Percents().back(), 100);
    // The last argument is 0 when no file failed. The backup test below expects 1 there for one
    // refused file.
    EXPECT_TRUE(page.bus.WaitForMessage(2774, 2, 0));
}

TEST_F(FilesPeerTest, RestoreEndsWhenInterruptedWhileWaiting) {
    std::ofstream(dir / "f.bin", std::ios::binary) << "abc";
    kesto::test::RecordingUpdater page("PictureManagerUI");
    // Registered on no channel: the phone's reply finds no processor, so the worker waits.
    CFileRestoreProcessor processor(&page, manager.get());
    auto paths = std::make_unique<std::vector<std::string>>(1, (dir / "f.bin").string());
    std::atomic<bool> done{false};
    boost::thread worker([p = &processor, list = paths.release(), &done] {
        CFileRestoreProcessor::RestoreFiles(p, std::unique_ptr<std::vector<std::string>>(list), "/sdcard");
        done = true;
    });
    // The one recorded prefix shows that the chunk has reached the phone. Interrupting before that
    // could stop the worker before it has sent anything, which is a different case.
    ASSERT_TRUE(Eventually([&] { return phone.RestorePrefixes().size() == 1; }));
    worker.interrupt();
    EXPECT_TRUE(Eventually([&] { return done.load(); }));
    worker.join();
    // An interrupted job still posts its end message, so the page isn't left waiting. For the
    // picture page that is 2784, where the file manager gets 2774.
    EXPECT_TRUE(page.bus.WaitForMessage(2784, 2, 0));
}

// A phone that takes restore chunks and never answers them: the job fails after the link's
// request time with TRANSFER_FAILED in its end message, on the file manager's and the picture
// page's message alike, and sends nothing after the unanswered chunk.
TEST_F(FilesPeerTest, RestoreFailsWhenThePhoneNeverAnswersAChunk) {
    kesto::connection::LinkSettings settings = kesto::test::FastLinkSettings();
    // Short enough to keep the test quick, and compared below with the time the restore really
    // took.
    settings.requestIdleTimeout = std::chrono::milliseconds(800);
    // The timeout belongs to the manager's settings, so the fixture's manager is replaced and
    // ConnectAll has to run again further down.
    MakeManager(settings);
    bus.Clear();
    std::atomic<int> chunks{0};
    server->SetRequestHook([&](const kesto::phonesim::ReceivedPacket& received) -> std::optional<std::vector<kesto::phonesim::LinkPacket>> {
        // Returning nullopt declines a request, while an empty vector accepts it and sends no
        // reply. This hook takes the place of the one from SetUp, so FilesPhone doesn't answer the
        // chunks either.
        if (received.packet.cmd != 0x50 || received.packet.subcmd != 0x100) return std::nullopt;
        ++chunks;
        return std::vector<kesto::phonesim::LinkPacket>{};  // taken, never answered
    });
    ASSERT_TRUE(ConnectAll());
    // Ten bytes over one chunk make a second chunk necessary. A worker that carried on after the
    // silence would push the count to 2.
    std::ofstream(dir / "two-chunks.bin", std::ios::binary) << Bytes(0x80000 + 10, 'z');
    for (const auto& [page, message] : std::vector<std::pair<const char*, uint32_t>>{{"FileManagerUI", 2774}, {"PictureManagerUI", 2784}}) {
        SCOPED_TRACE(page);
        // The hook counts across both rounds, so each page starts again from zero.
        chunks = 0;
        kesto::test::RecordingUpdater updater(page);
        auto* processor = new CFileRestoreProcessor(&updater, manager.get());
        manager->AddProcessor(processor, processor->Channel());
        auto paths = std::make_unique<std::vector<std::string>>(1, (dir / "two-chunks.bin").string());
        std::atomic<bool> done{false};
        const auto start = std::chrono::steady_clock::now();
        boost::thread worker([processor, list = paths.release(), &done] {
            CFileRestoreProcessor::RestoreFiles(processor, std::unique_ptr<std::vector<std::string>>(list), "/sdcard");
            done = true;
        });
        // The limit is far above the 800 ms request time, so running into it means that the worker
        // didn't give up by itself.
        const bool ended = Eventually([&] { return done.load(); }, std::chrono::seconds(20));
        if (!ended) worker.interrupt();
        worker.join();
        EXPECT_TRUE(ended) << "the restore waited on after the request time";
        // The clock was started before the thread, so a shorter time would mean that the job
        // failed for some reason other than the full wait.
        EXPECT_GE(std::chrono::steady_clock::now() - start, settings.requestIdleTimeout);
        EXPECT_TRUE(updater.bus.WaitForMessage(message, 2, TRANSFER_FAILED));
        EXPECT_EQ(chunks.load(), 1);
        // The processor holds a pointer to this round's updater, which is destroyed at the end of
        // the loop body. Taking it off the channel first keeps later packets from reaching it, and
        // frees the channel for the next round.
        manager->RemoveProcessor(processor, processor->Channel());
    }
}

// The existing name.ext must keep its contents, so the phone's copy becomes name(1).ext. The entry
// "../evil.txt" would land beside the save folder, in dir itself, so it is refused and counted as
// one failure while the rest of the tree is still written.
TEST_F(FilesPeerTest, BackupWritesTheTreeWithUniqueNamesAndRefusesEscapes) {
    const fs::path save = dir / "save";
    fs::create_directories(save / "DCIM");
    std::ofstream(save / "DCIM" / "name.ext") << "existing";
    // Two full chunks and ten bytes make three pieces, which are the start, moving and end among
    // the acknowledgements counted below. The five bytes of name.ext fit into a single total.
    const std::string big = Bytes(0x80000 * 2 + 10, 'q');
    phone.SetBackupTree({{"DCIM", true, ""},
                         {"DCIM/name.ext", false, "fresh"},
                         {"DCIM/big.bin", false, big},
                         {"../evil.txt", false, "no"}});
    kesto::test::RecordingUpdater page("FileManagerUI");
    auto* processor = new CFileBackupProcessor(&page, manager.get());
    // The folder must be set before the command goes out, because the phone's answer already
    // brings entries to write.
    processor->SetSaveFolder(save.wstring());
    manager->AddProcessor(processor, "file_transmission_channel");
    kesto::connection::CFileBackupCommand start("backup_request", "/sdcard/DCIM");
    manager->ExecuteCommand(&start, "file_transmission_channel");
    ASSERT_TRUE(phone.WaitBackupDone(std::chrono::seconds(30)));
    // WaitBackupDone tells when the phone has finished, and this message tells when the PC side
    // has. The files are read only after both.
    ASSERT_TRUE(page.bus.WaitForMessage(2774, 2, 1));  // one file refused
    EXPECT_EQ(ReadAll(save / "DCIM" / "name.ext"), "existing");
    EXPECT_EQ(ReadAll(save / "DCIM" / "name(1).ext"), "fresh");
    EXPECT_EQ(ReadAll(save / "DCIM" / "big.bin"), big);
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    // The refused file is acknowledged too. The phone sends its next piece on an acknowledgement,
    // so a refusal without one would stall the stream.
    EXPECT_EQ(phone.BackupAcks(), 7u);  // size, folder, total, start, moving, end, refused total
}

// A file that grew after the phone counted the export arrives past the announced total: it is
// still written whole and the export ends once, after its last chunk, with nothing failed.
TEST_F(FilesPeerTest, BackupOfAFileThatGrewWritesItWholeAndEndsAfterIt) {
    const fs::path save = dir / "save";
    fs::create_directories(save);
    const std::string small = Bytes(300, 's');
    const std::string grown = Bytes(3010, 'g');
    // The phone counts 300 + 2300 = 2600 bytes but sends 3310, in chunks of 1000. After two chunks
    // of grown.bin 2300 bytes have arrived, and the third brings 3300, already past the total with
    // ten bytes still to come. An export that ended on reaching the total would cut those off.
    phone.SetBackupTree({{"small.txt", false, small}, {"grown.bin", false, grown, 2300}}, 1000);
    kesto::test::RecordingUpdater page("FileManagerUI");
    auto* processor = new CFileBackupProcessor(&page, manager.get());
    processor->SetSaveFolder(save.wstring());
    manager->AddProcessor(processor, "file_transmission_channel");
    kesto::connection::CFileBackupCommand start("backup_request", "/sdcard/DCIM");
    manager->ExecuteCommand(&start, "file_transmission_channel");
    ASSERT_TRUE(phone.WaitBackupDone(std::chrono::seconds(30)));
    ASSERT_TRUE(page.bus.WaitForMessage(2774, 2, 0));
    EXPECT_EQ(phone.BackupAcks(), 6u);  // size, total, start, two moving, end
    EXPECT_EQ(ReadAll(save / "small.txt"), small);
    // Compared inside EXPECT_TRUE so that a failure prints the size of the file and not thousands
    // of raw bytes.
    EXPECT_TRUE(ReadAll(save / "grown.bin") == grown) << fs::file_size(save / "grown.bin") << " bytes kept";
    // Passing the announced total must not post an end message of its own in addition to the one
    // after the last chunk.
    EXPECT_EQ(page.bus.Messages(2774).size(), 1u);
}

// The announced total is 301000 bytes while 301200 are pulled, so progress has to finish at
// exactly 100 even though the sum is off. The window hears once for the whole job, not once per
// file.
TEST_F(FilesPeerTest, ExportOfTwoFilesReachesAHundredAndPostsOnce) {
    model.AddFile("/sdcard/DCIM/a.jpg", Bytes(300000, 'a'));
    model.AddFile("/sdcard/DCIM/b.jpg", Bytes(1200, 'b'));
    kesto::test::RecordingUpdater page("PictureManagerUI");
    kesto::test::RecordingBus window;
    BackupThread worker(manager.get());
    worker.SetMessageHandler(&window);
    FileTransferJob job;
    job.listener = &page;
    job.files = {"/sdcard/DCIM/a.jpg", "/sdcard/DCIM/b.jpg"};
    job.target = (dir.path() / "out").wstring();
    fs::create_directories(dir.path() / "out");
    job.total = 300000 + 1000;  // one file changed size since the total was taken
    // Run does its work on the calling thread, so files, percentages and messages can be checked
    // as soon as it returns, without waiting.
    worker.Run(job);
    EXPECT_EQ(ReadAll(dir.path() / "out" / "a.jpg"), Bytes(300000, 'a'));
    EXPECT_EQ(ReadAll(dir.path() / "out" / "b.jpg"), Bytes(1200, 'b'));
    EXPECT_EQ(page.Percents().back(), 100);
    EXPECT_EQ(window.Messages(), (std::vector<kesto::test::PostedMessage>{{ASYNC_UM_TRANSFER_FINISHED, 0, 0}}));
}

// A file copied from the phone to the PC gets the mode any file the user makes gets (0666 less the
// umask), whether the file manager's 导出到电脑 (the backup stream) or the picture and video pages
// (the pull) copied it.
TEST_F(FilesPeerTest, CopiesToThePcGetTheUsersModeWhicheverPageMadeThem) {
    model.AddFile("/sdcard/DCIM/photo.jpg", Bytes(1500, 'p'));
    int round = 0;
    // The expected modes are 0644 for mask 022, 0600 for 077 and 0664 for 002. Three different
    // results rule out a fixed mode and one taken from a private temporary file.
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        phone.SetBackupTree({{"DCIM", true, ""}, {"DCIM/backup.txt", false, "kept"}});
        // Each round gets a folder of its own. In a shared one the second backup would find
        // backup.txt already there and save its copy under another name.
        const fs::path out = dir / ("out" + std::to_string(++round));
        fs::create_directories(out);
        // The umask belongs to the whole process, threads included, so it also applies to files
        // written on other threads. The out folder is created before the change and doesn't depend
        // on the mask under test.
        const mode_t before = ::umask(mask);

        kesto::test::RecordingUpdater files("FileManagerUI");
        auto* processor = new CFileBackupProcessor(&files, manager.get());
        processor->SetSaveFolder(out.wstring());
        manager->AddProcessor(processor, "file_transmission_channel");
        kesto::connection::CFileBackupCommand start("backup_request", "/sdcard/DCIM");
        manager->ExecuteCommand(&start, "file_transmission_channel");
        // Kept in a variable and asserted later: an ASSERT here could leave the test before the
        // old umask is restored, and later tests would run with the wrong one.
        const bool backedUp = phone.WaitBackupDone(std::chrono::seconds(30)) && files.bus.WaitForMessage(2774, 2, 0);
        // Removed before the round ends, since the processor points at the files updater, which
        // lives only for this round.
        manager->RemoveProcessor(processor, "file_transmission_channel");

        kesto::test::RecordingUpdater pictures("PictureManagerUI");
        kesto::test::RecordingBus window;
        BackupThread worker(manager.get());
        worker.SetMessageHandler(&window);
        FileTransferJob job;
        job.listener = &pictures;
        job.files = {"/sdcard/DCIM/photo.jpg"};
        job.target = out.wstring();
        job.total = 1500;
        worker.Run(job);
        ::umask(before);

        ASSERT_TRUE(backedUp) << "umask " << std::oct << mask;
        const auto mode = [](const fs::path& file) {
            struct stat st {};
            // The mask 07777 strips the file type and leaves the permission bits. A missing file
            // gives 0, which can't match, as each of the three umasks leaves the owner read and
            // write.
            return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
        };
        EXPECT_EQ(mode(out / "DCIM" / "backup.txt"), 0666 & ~mask) << "file manager, umask " << std::oct << mask;
        EXPECT_EQ(mode(out / "photo.jpg"), 0666 & ~mask) << "pictures, umask " << std::oct << mask;
    }
}

// With no listener the job opens the file after the pull and posts ASYNC_UM_STOP_WAITING instead
// of the finished message. Only the last part of the phone's path names the local file, so the
// ".." parts have no effect on where it is written.
TEST_F(FilesPeerTest, ExportWithoutListenerOpensTheFileByArgv) {
    model.AddFile("/sdcard/Download/../../x/report.pdf", "%PDF");
    std::vector<std::vector<std::wstring>> opened;
    // The opener stays in place after this test unless it is reset, and the lambda refers to the
    // local vector. That is why it is cleared right after Run, ahead of any ASSERT that could
    // return early.
    SetDesktopOpener([&](const std::vector<std::wstring>& argv) { opened.push_back(argv); });
    kesto::test::RecordingBus window;
    BackupThread worker(manager.get());
    worker.SetMessageHandler(&window);
    FileTransferJob job;
    job.files = {"/sdcard/Download/../../x/report.pdf"};
    job.target = dir.path().wstring();
    job.total = 4;
    worker.Run(job);
    SetDesktopOpener(nullptr);
    EXPECT_EQ(ReadAll(dir.path() / "report.pdf"), "%PDF");
    ASSERT_EQ(opened.size(), 1u);
    // The path is an argument by itself and not part of a command line, so spaces or quotes in a
    // name need no escaping.
    EXPECT_EQ(opened[0], (std::vector<std::wstring>{L"gio", L"open", (dir.path() / "report.pdf").wstring()}));
    EXPECT_EQ(window.Messages(), (std::vector<kesto::test::PostedMessage>{{ASYNC_UM_STOP_WAITING, 0, 0}}));
}

// The target is a full file path, not a folder, so both files go to the same place on the phone.
// Unlike the export, which posts once for the job, PushFiles posts a finished message for each
// file.
TEST_F(FilesPeerTest, UploadPushesEveryFileToTheSamePath) {
    std::ofstream(dir / "one.apk", std::ios::binary) << Bytes(700000, '1');
    std::ofstream(dir / "two.apk", std::ios::binary) << Bytes(10, '2');
    kesto::test::RecordingUpdater page("FileManagerUI");
    kesto::test::RecordingBus window;
    Upload2PhoneThread worker(manager.get());
    worker.SetMessageHandler(&window);
    FileTransferJob job;
    job.listener = &page;
    job.files = {(dir / "one.apk").string(), (dir / "two.apk").string()};
    job.target = L"/data/local/tmp/app.apk";
    worker.PushFiles(job);
    EXPECT_EQ(window.Messages(ASYNC_UM_TRANSFER_FINISHED).size(), 2u);
    const auto pushed = model.Pushed("/data/local/tmp/app.apk");
    ASSERT_TRUE(pushed);
}

// The demo phone's storage: what the file manager imports is a file of the phone's tree with its
// bytes, its export gives back the same bytes, a media export pulls a video's real bytes, and a
// delete takes the files out of the tree, the pulls and the media lists alike.
class DemoStoragePeerTest : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // The media come first so that they exist when the tree is set up under the same root. The
        // delete test relies on a demo video being found in the tree as well as in the media list.
        kesto::phonesim::FillDemoMedia(media, model, 1, "/storage/sdcard0");
        storage.ShowInTree("/storage/sdcard0");
        storage.Attach(*server);
        // The hooks are nested, with the storage's outermost, then the media phone's, then the
        // tree's, so one server hook serves all three.
        server->SetRequestHook(storage.Hook(media.Hook(tree.Hook())));
        ASSERT_TRUE(ConnectAll());
    }
    void Restore(const fs::path& file, const std::string& folder) { Restore(std::vector<fs::path>{file}, folder); }
    // Returns once the worker has ended, so callers can look at the phone's state directly. A
    // failed ASSERT in here leaves this helper but not the calling test, which goes on to its own
    // checks.
    void Restore(const std::vector<fs::path>& files, const std::string& folder) {
        kesto::test::RecordingUpdater page("FileManagerUI");
        auto* processor = new CFileRestoreProcessor(&page, manager.get());
        manager->AddProcessor(processor, processor->Channel());
        std::atomic<bool> done{false};
        auto* list = new std::vector<std::string>;
        for (const fs::path& file : files) list->push_back(file.string());
        boost::thread worker([processor, list, folder, &done] {
            CFileRestoreProcessor::RestoreFiles(processor, std::unique_ptr<std::vector<std::string>>(list), folder);
            done = true;
        });
        const bool ended = Eventually([&] { return done.load(); }, std::chrono::seconds(60));
        if (!ended) worker.interrupt();
        worker.join();
        ASSERT_TRUE(ended);
    }
    kesto::test::TempDir dir;
    kesto::phonesim::FileTreePhone tree;
    kesto::phonesim::MediaPhone media;
    // Must stay below tree and media: members are initialised in the order of their declaration,
    // and this one is built from both.
    kesto::phonesim::DemoStorage storage{model, tree, media};
};

TEST_F(DemoStoragePeerTest, AnImportedFileIsExportedByteForByteAndDeletedEverywhere) {
    const std::string bytes = Bytes(3 * 0x80000 + 77, 'd');  // four chunks each way
    std::ofstream(dir / "report.bin", std::ios::binary) << bytes;
    Restore(dir / "report.bin", "/storage/sdcard0/Download");
    const std::string phonePath = "/storage/sdcard0/Download/report.bin";
    ASSERT_TRUE(tree.Exists(phonePath));
    EXPECT_EQ(tree.Entry(phonePath)->size, bytes.size());
    // The tree and the device model are asked separately, because folder listings and pulls draw
    // on different stores that have to agree.
    EXPECT_EQ(model.FileSize(phonePath), bytes.size());

    // The file manager's export of it from its folder.
    const fs::path save = dir / "save";
    fs::create_directories(save);
    kesto::test::RecordingUpdater page("FileManagerUI");
    auto* processor = new CFileBackupProcessor(&page, manager.get());
    processor->SetSaveFolder(save.wstring());
    manager->AddProcessor(processor, "file_transmission_channel");
    // The request brings its own channel along with the command, so the processor registered above
    // has to be on that same channel for the replies to reach it.
    auto start = kesto::connection::BackupStartRequest({phonePath}, "/storage/sdcard0/Download");
    manager->ExecuteCommand(&start.command, start.channel);
    ASSERT_TRUE(page.bus.WaitForMessage(2774, 2, 0));
    EXPECT_EQ(ReadAll(save / "report.bin"), bytes);

    // A video of the media page, exported as the video page does (pulled).
    const std::string video = "/storage/sdcard0/DCIM/Camera/VID_0201.avi";
    BackupThread worker(manager.get());
    FileTransferJob job;
    job.files = {video};
    job.target = save.wstring();
    job.total = *model.FileSize(video);
    // The listener makes this a page's export. Without one, Run would try to open the video on the
    // desktop after pulling it.
    job.listener = &page;
    worker.Run(job);
    const std::string pulled = ReadAll(save / "VID_0201.avi");
    EXPECT_EQ(pulled.size(), *model.FileSize(video));
    // An AVI file starts with "RIFF", then a four-byte length, then "AVI ". Checking both marks
    // around the length shows that real video bytes were pulled and not just filler of the right
    // size.
    EXPECT_EQ(pulled.substr(0, 4), "RIFF");
    EXPECT_EQ(pulled.substr(8, 4), "AVI ");

    // Deletes: the file manager's of the imported file, the video page's of the video.
    const size_t videos = media.VideoCount();
    for (const auto& [kind, target] : {std::pair{kesto::connection::DeletingPage::FileManager, phonePath},
                                       std::pair{kesto::connection::DeletingPage::Videos, video}}) {
        // A structured binding can't be captured by a lambda in C++17, so the path is copied into
        // an ordinary variable for the wait below.
        const std::string path = target;
        auto remove = kesto::connection::FileDeleteRequest(kind, {path});
        manager->ExecuteCommand(&remove.command, remove.channel);
        // The command returns before the phone has carried it out, so the tree is polled until the
        // path is gone.
        ASSERT_TRUE(Eventually([&] { return !tree.Exists(path); })) << path;
        EXPECT_FALSE(model.FileSize(path)) << path;
    }
    // Exactly one less: deleting report.bin must not touch the video list.
    EXPECT_EQ(media.VideoCount(), videos - 1);
}

// A picture, a video and a song imported with 导入 land in their page's list; any other file only
// in the folder.
TEST_F(DemoStoragePeerTest, AnImportedPictureVideoOrSongIsListedOnItsMediaPage) {
    using kesto::phonesim::MediaPhone;
    const size_t pictures = media.PictureCount(), videos = media.VideoCount(), songs = media.SongCount();
    const char* names[] = {"beach.jpg", "party.mp4", "song.mp3", "notes.txt"};
    std::vector<fs::path> files;
    for (const char* name : names) {
        files.push_back(dir / name);
        // All four files hold the same meaningless bytes, so it is the name's extension that
        // decides which list a file joins. notes.txt shows up in the tree but in none of the three
        // counts.
        std::ofstream(files.back(), std::ios::binary) << Bytes(1000, 'm');
    }
    Restore(files, "/storage/sdcard0/Download");
    for (const char* name : names) EXPECT_TRUE(tree.Exists(std::string("/storage/sdcard0/Download/") + name)) << name;
    EXPECT_EQ(media.PictureCount(), pictures + 1);
    EXPECT_EQ(media.VideoCount(), videos + 1);
    EXPECT_EQ(media.SongCount(), songs + 1) << "the song is not in the music list";
}

// A song imported with 导入 is listed with its playing time, read from its bytes as a phone reads
// it: a WAV file's, an MP3's from the frame count of its Info header or else from its frames.
TEST_F(DemoStoragePeerTest, AnImportedSongIsListedWithItsPlayingTime) {
    // Frames of silence: MPEG 1 layer III at 128 kbit/s, 44.1 kHz, stereo (417 bytes, 1152 samples)
    // and MPEG 2 layer III at 64 kbit/s, 22.05 kHz, mono (208 bytes, 576 samples).
    auto frames = [](const std::string& header, size_t size, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += header + std::string(size - header.size(), '\0');
        return out;
    };
    // The lengths are given explicitly because the first header ends in a NUL byte, which would
    // otherwise end the string after three bytes.
    const std::string mpeg1("\xFF\xFB\x90\x00", 4), mpeg2("\xFF\xF3\x80\xC0", 4);
    // An Info header (after 9 bytes of side information) telling 200 frames, all fields present.
    std::string info = mpeg2 + std::string(9, '\0') + "Info" + std::string("\0\0\0\x0F\0\0\0\xC8", 8);
    // Fills the header frame to the full 208 bytes: 4 + 9 + 4 + 8 = 25 are used so far, and the
    // next frame has to start exactly after it.
    info += std::string(208 - info.size(), '\0');
    // An ID3v2 tag of 280 bytes, then padding that holds what looks like a frame header.
    const std::string tag = std::string("ID3\x03\0\0\0\0\x02\x18", 10) + std::string(280, '\0') + mpeg1 +
                            std::string(16, '\0');
    // The tag's size bytes 0x02 0x18 carry seven bits each: 2 * 128 + 24 = 280. The decoy header
    // stands at offset 290, so its next frame would be due at 290 + 417 = 707. The real frames
    // start at 310 and 727, so the decoy has no successor and must be passed over.
    struct Case {
        const char* name;
        std::string bytes;
        // Whole milliseconds, cut off by integer division: 100 frames give 2612, the Info header's
        // 200 give 5224, and the tagged file's 50 give 1306. Counting the 20 frames that really
        // follow the Info header would give only 522. The noise has no frame sync, as 0xFF is
        // followed by 0x1E in it, so its time is 0, but it is still listed.
        int64_t durationMs;
    } cases[] = {
        {"counted.mp3", frames(mpeg1, 417, 100), 100 * 1152 * 1000 / 44100},
        {"info.mp3", info + frames(mpeg2, 208, 20), 200 * 576 * 1000 / 22050},
        {"tagged.mp3", tag + frames(mpeg1, 417, 50) + "trailing junk", 50 * 1152 * 1000 / 44100},
        {"tone.wav", kesto::phonesim::WavSong(7, 2), 2000},
        {"noise.mp3", Bytes(5000, 'n'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        Restore(dir / c.name, "/storage/sdcard0/Music");
        const std::vector<kesto::phonesim::SongItem> songs = media.Songs();
        // Ends the test on an empty list, because calling front() on an empty vector is undefined.
        ASSERT_FALSE(songs.empty());
        // The latest import stands at the front of the list, so each round finds its own song
        // there without a search.
        EXPECT_EQ(songs.front().path, std::string("/storage/sdcard0/Music/") + c.name);
        EXPECT_EQ(songs.front().durationMs, c.durationMs);
    }
}

// A song imported with 导入 is listed by the title, artist and album its ID3 tags give, whatever
// the tag's version and text encoding; without usable tags by its file's name and no artist.
TEST_F(DemoStoragePeerTest, AnImportedSongIsListedByItsTags) {
    const std::string frame("\xFF\xFB\x90\x00", 4);
    const std::string audio = frame + std::string(413, '\0');
    // Writes n as four bytes, highest first, with seven bits in each if syncSafe and eight if not.
    // For 280 that gives 00 00 02 18 or 00 00 01 18, so reading one form as the other goes wrong
    // from 128 upwards.
    auto size4 = [](size_t n, bool syncSafe) {
        std::string out;
        for (int i = 3; i >= 0; --i) out += static_cast<char>(syncSafe ? (n >> (7 * i)) & 0x7F : (n >> (8 * i)) & 0xFF);
        return out;
    };
    // A tag of `version` (3 or 4) holding the frames.
    auto tag = [&](int version, const std::string& frames) {
        // The size of the whole tag is sync-safe in both versions. The two zero bytes before it
        // are the revision and the flags.
        return std::string("ID3") + static_cast<char>(version) + std::string(2, '\0') + size4(frames.size(), true) + frames;
    };
    auto textFrame = [&](int version, const std::string& id, char encoding, const std::string& text) {
        // Version 4 writes frame sizes sync-safe and version 3 as plain numbers, so the reader has
        // to look at the version first. The extra 1 is for the encoding byte, which the size
        // includes: 0 is Latin-1, 1 is UTF-16 with a byte-order mark and 3 is UTF-8.
        return id + size4(text.size() + 1, version == 4) + std::string(2, '\0') + encoding + text;
    };
    // "晚风" and "李白测试" in UTF-16 with a little-endian byte-order mark.
    const std::string title16("\xFF\xFE\x5A\x66\xCE\x98", 6), artist16("\xFF\xFE\x4E\x67\x7D\x76\x4B\x6D\xD5\x8B", 10);
    // An ID3v1 tag is the last 128 bytes of a file: "TAG", then 30 bytes each for title, artist
    // and album. The title is padded with spaces up to byte 33 and the artist with NULs, so both
    // kinds of padding have to be trimmed.
    auto v1 = [](const std::string& title, const std::string& artist) {
        std::string t = "TAG" + title;
        t.resize(33, ' ');
        t += artist;
        t.resize(128, '\0');
        return t;
    };
    // The UTF-16 case puts the artist ahead of the title, so frames must be told apart by id and
    // not by position. The bad frame claims 1 << 30 bytes, written over the size field at offset
    // 4. The short file keeps 16 of 24 bytes: the tag's header and six bytes of its frame. Both
    // fall back to the file's name without its extension.
    struct Case {
        const char* name;
        std::string bytes;
        std::string title, artist, album;
    } cases[] = {
        {"utf8.mp3",
         tag(4, textFrame(4, "TIT2", 3, "晚风") + textFrame(4, "TPE1", 3, "李白测试") + textFrame(4, "TALB", 3, "夜曲")) +
             audio,
         "晚风", "李白测试", "夜曲"},
        {"utf16.mp3", tag(3, textFrame(3, "TPE1", 1, artist16) + textFrame(3, "TIT2", 1, title16)) + audio, "晚风",
         "李白测试", ""},
        {"latin1.mp3", tag(3, textFrame(3, "TIT2", 0, "Caf\xE9")) + audio, "Café", "<unknown>", ""},
        {"v1.mp3", audio + v1("Night Song", "Ann"), "Night Song", "Ann", ""},
        {"plain.mp3", audio, "plain", "<unknown>", ""},
        // A frame whose size runs past the tag, and a tag whose size runs past the file.
        {"bad frame.mp3", tag(3, textFrame(3, "TIT2", 3, "x").replace(4, 4, size4(1 << 30, false))) + audio,
         "bad frame", "<unknown>", ""},
        {"short.mp3", tag(4, textFrame(4, "TIT2", 3, "cut")).substr(0, 16), "short", "<unknown>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        Restore(dir / c.name, "/storage/sdcard0/Music");
        const std::vector<kesto::phonesim::SongItem> songs = media.Songs();
        ASSERT_FALSE(songs.empty());
        EXPECT_EQ(songs.front().path, std::string("/storage/sdcard0/Music/") + c.name);
        // An exact match also catches leftovers of decoding, such as a byte-order mark, padding or
        // an encoding byte kept in the title.
        EXPECT_EQ(songs.front().name, c.title);
        EXPECT_EQ(songs.front().artist, c.artist);
        EXPECT_EQ(songs.front().album, c.album);
    }
}

// One phone: the music centre's offline list holds what the music list holds, the songs imported
// with 导入 among them.
TEST_F(DemoStoragePeerTest, TheOfflineListIsThePhonesSongs) {
    std::ofstream(dir / "evening.mp3", std::ios::binary) << std::string("\xFF\xFB\x90\x00", 4) + std::string(413, '\0');
    Restore(dir / "evening.mp3", "/storage/sdcard0/Music");
    // Collects the paths of one list by playing the PC's side directly against the media hook,
    // with no link between them. It asks once and then acknowledges each part until the phone says
    // "end" or has no more replies.
    auto listed = [&](int subcmd) {
        std::vector<std::string> paths;
        kesto::phonesim::ReceivedPacket asked;
        asked.packet = kesto::phonesim::LinkPacket{0x50, subcmd, 0, 1, " ", ""};
        for (auto replies = media.Hook()(asked); replies && !replies->empty() && replies->front().meta != "end";) {
            const std::string& content = replies->front().content;
            for (size_t at = content.find("\"path\":\""); at != std::string::npos; at = content.find("\"path\":\"", at + 1)) {
                // The search text is 8 characters long, so the value starts at at + 8 and runs to
                // the next quote. This simple reading holds as long as no path contains an escaped
                // quote.
                std::string path = content.substr(at + 8, content.find('"', at + 8) - at - 8);
                // The list writes each slash as "\/". Dropping the backslash leaves the slash at
                // the same index, and the search goes on from there.
                for (size_t slash = path.find("\\/"); slash != std::string::npos; slash = path.find("\\/", slash))
                    path.erase(slash, 1);
                paths.push_back(path);
            }
            asked.packet.meta = "music_trans_ack";
            replies = media.Hook()(asked);
        }
        return paths;
    };
    const std::vector<std::string> songs = listed(0x70);
    // Compares the count across all parts, so a part lost or sent twice while paging would show.
    EXPECT_EQ(songs.size(), media.Songs().size());
    EXPECT_NE(std::find(songs.begin(), songs.end(), "/storage/sdcard0/Music/evening.mp3"), songs.end());
    // Vectors compare element by element, so the offline list must have the same songs in the same
    // order.
    EXPECT_EQ(listed(0x200), songs);
}

// A picture imported with 导入 shows on 图片 by the thumbnail the phone sends for it: the picture
// itself scaled down (red across, green down), not a tile of one colour.
TEST_F(DemoStoragePeerTest, AnImportedPicturesThumbnailIsThePictureScaledDown) {
    std::ofstream(dir / "beach.jpg", std::ios::binary) << kesto::test::ColourfulJpeg(800, 600);
    Restore(dir / "beach.jpg", "/storage/sdcard0/DCIM/Camera");
    kesto::phonesim::ReceivedPacket asked;
    // The request names the picture by its full path with a colon after it. The reply's meta then
    // gives the bare file name, a colon and the length of the JPEG.
    asked.packet = kesto::phonesim::LinkPacket{0x50, 0x130, 0, 1, "", "/storage/sdcard0/DCIM/Camera/beach.jpg:"};
    const auto replies = media.Hook()(asked);
    ASSERT_TRUE(replies && replies->size() == 1);
    const std::string& jpeg = replies->front().content;
    EXPECT_EQ(replies->front().meta, "beach.jpg:" + std::to_string(jpeg.size()));
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(jpeg.data()), jpeg.size(), nullptr);
    // Closing tells the loader that no more bytes will come, so it finishes decoding before the
    // picture is measured.
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* thumbnail = gdk_pixbuf_loader_get_pixbuf(loader);
    ASSERT_NE(thumbnail, nullptr);
    const int width = gdk_pixbuf_get_width(thumbnail), height = gdk_pixbuf_get_height(thumbnail);
    // 800 by 600 is scaled by 0.175 to 140 by 105, which keeps the 4:3 shape.
    EXPECT_EQ(width, 140);
    EXPECT_EQ(height, 105);
    const auto at = [&](int x, int y) {
        // Rows can be padded at the end, so the step from row to row is the rowstride and not the
        // width times the channels.
        const guchar* pixel = gdk_pixbuf_get_pixels(thumbnail) + y * gdk_pixbuf_get_rowstride(thumbnail) +
                              x * gdk_pixbuf_get_n_channels(thumbnail);
        return std::pair<int, int>{pixel[0], pixel[1]};
    };
    // The points lie a few pixels inside the edges, where an even ramp from 0 to 255 gives about 7
    // on the left and 248 on the right. The limits of 40 and 215 leave room for JPEG losses, while
    // a tile of one colour can't meet both.
    EXPECT_LT(at(4, height / 2).first, 40) << "red at the left";
    EXPECT_GT(at(width - 5, height / 2).first, 215) << "red at the right";
    EXPECT_LT(at(width / 2, 4).second, 40) << "green at the top";
    EXPECT_GT(at(width / 2, height - 5).second, 215) << "green at the bottom";
    // The loader owns the pixbuf, so it is released only after the last pixel has been read.
    g_object_unref(loader);
}

}  // namespace
}  // namespace kesto::phonedata
