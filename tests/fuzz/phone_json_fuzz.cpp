// The decoders of what the phone sends as JSON: contacts pages and replies, the app list and
// package pushes, file lists, SMS pages, pushed device messages. The first byte chooses the
// decoder; the rest is the meta, a NUL byte, then the content. A decoder may refuse its input
// with an exception (the dispatcher catches those); anything else that goes wrong is a finding.

#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "connection/socket/device_messages.h"
#include "fuzz/fuzz_input.h"
#include "phonedata/contacts/contact.h"
#include "phonedata/contacts/contact_json.h"
#include "phonedata/contacts/contacts_processors.h"
#include "phonedata/files/file_list.h"
#include "phonedata/sms/sms_protocol.h"
#include "services/apps/package_processors.h"
#include "services/download/download_manager.h"

namespace {

using namespace kesto::phonedata;
using kesto::services::AppInfoHandler;
using kesto::services::PkgAddedResponse;
using kesto::services::PkgAllResponse;

using Decoder = std::function<void(const std::string& meta, const std::string& content)>;

template <typename Response>
Decoder WithMeta() {
    return [](const std::string& meta, const std::string& content) { Response(meta).Decode(content); };
}

template <typename Response>
Decoder ContentOnly() {
    return [](const std::string&, const std::string& content) { Response().Decode(content); };
}

Decoder FileList(void (CFileListResponse::*decode)(const std::string&)) {
    return [decode](const std::string&, const std::string& content) { (CFileListResponse().*decode)(content); };
}

const std::vector<Decoder>& Decoders() {
    static const std::vector<Decoder> decoders = {
        WithMeta<ContactsGetAllResponse>(),
        WithMeta<ContactsDeleteResponse>(),
        WithMeta<ContactsAddResponse>(),
        WithMeta<ContactsAddGroupResponse>(),
        [](const std::string&, const std::string& content) {
            std::vector<std::unique_ptr<CContact>> contacts;
            DecodePhoneContacts(content, contacts);
        },
        [](const std::string&, const std::string& content) {
            CContact contact;
            PropertiesJsonToContact(content, contact);
        },
        ContentOnly<PkgAllResponse>(),
        ContentOnly<PkgAddedResponse>(),
        [](const std::string& meta, const std::string& content) { AppInfoHandler().Process(0, 0, 0, 0, meta, content); },
        FileList(&CFileListResponse::DecodePictureList),
        FileList(&CFileListResponse::DecodeMusicList),
        FileList(&CFileListResponse::DecodeVideoList),
        ContentOnly<MessageResponse>(),
        WithMeta<MessageRestoreResponse>(),
        [](const std::string&, const std::string& content) { ReadSmsObject(content); },
        [](const std::string& meta, const std::string& content) {
            kesto::connection::DeviceMessagesSubscriber().Publish(meta, content);
        },
    };
    return decoders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesto::fuzz::FuzzInput input(data, size);
    const Decoder& decode = input.Choose(Decoders());
    const std::string meta = input.TakePart();
    const std::string content = input.TakeRest();
    try {
        decode(meta, content);
    } catch (const std::exception&) {
        // refused, as the dispatcher would log it
    }
    return 0;
}
