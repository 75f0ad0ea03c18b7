// The readers of what the servers send: address-book JSON replies, message-backup XML, login
// SOAP, the virus-scan verdict, the driver list and task files (JSON files that came from a
// server). The first byte chooses the reader; the rest is the reply. A reader refuses what it
// cannot read through its own result; a crash, an escaping exception or undefined behaviour is a
// finding.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cloud/addressbook/pernix_messages.h"
#include "cloud/messagebackup/nimbra_messages.h"
#include "cloud/passport/passport_messages.h"
#include "connection/driver/cloud_driver_manager.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scratch.h"
#include "foundation/records/download_task_info.h"
#include "services/download/task_file.h"
#include "services/virusscan/scan_protocol.h"

namespace {

using namespace kesto::cloud;
using Reader = std::function<void(const std::string& reply)>;

template <typename Response>
Reader Parsed() {
    return [](const std::string& reply) { Response().Parse(reply); };
}

template <typename Response>
Reader FromXml() {
    return [](const std::string& reply) { Response().FromXml(reply); };
}

const std::vector<Reader>& Readers() {
    static const std::vector<Reader> readers = {
        Parsed<PXActivateResponse>(),
        Parsed<PXLoginResponse>(),
        Parsed<PXGetTokenResponse>(),
        Parsed<PXGetContactsResponse>(),
        Parsed<PXGetGroupsResponse>(),
        Parsed<PXImportContactsResponse>(),
        [](const std::string& reply) {
            XmlNode root;
            ParseXmlDocument(reply, root);
        },
        FromXml<ThirdPartyLoginResp>(),
        FromXml<addMultiMsgResp>(),
        FromXml<getUniMsgResp>(),
        FromXml<AuthSelfClientResponse>(),
        FromXml<LogoutResponse>(),
        FromXml<UserInfoResponse>(),
        FromXml<GetArtifactResponse>(),
        [](const std::string& reply) { kesto::services::ParseScanReply(reply); },
        [](const std::string& reply) {
            kesto::connection::CCloudDriverManager(kesto::fuzz::WriteScratchFile("drivers.json", reply)).LoadLocalList();
        },
        [](const std::string& reply) {
            const auto download = kesto::fuzz::ScratchFolder() / "app.apk";
            kesto::fuzz::WriteScratchFile("app.apk.kestodownload", reply);
            DownloadTaskInfo task;
            std::int64_t remaining = 0;
            kesto::services::ReadTaskFile(download, task, remaining);
        },
    };
    return readers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesto::fuzz::FuzzInput input(data, size);
    const Reader& read = input.Choose(Readers());
    read(input.TakeRest());
    return 0;
}
