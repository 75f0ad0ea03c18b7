#pragma once
// Requests to the companion app. Each class fixes cmd, subcmd and mimetype (version is always 1)
// and takes its text parameters from the caller; the transport reads them only through the getters.

#include <cstdint>
#include <string>

namespace kesto::connection {

// Module codes (cmd).
inline constexpr int32_t kCmdPhoneInfo = 0x1;
inline constexpr int32_t kCmdContacts = 0x20;
inline constexpr int32_t kCmdSms = 0x30;
inline constexpr int32_t kCmdFiles = 0x50;
inline constexpr int32_t kCmdApplications = 0x100;
inline constexpr int32_t kCmdChannelControl = 0x10000;
// Payload kinds (mimetype).
inline constexpr int32_t kMimeText = 1;
inline constexpr int32_t kMimeChannelControl = 0x100;
inline constexpr int32_t kMimeRawBytes = 0x1000;
inline constexpr int32_t kRequestVersion = 1;
// Channel-control operations sent by the phone (cmd 0x10000, mimetype 1) and the PC's reply.
inline constexpr int32_t kSubSession = 2;
inline constexpr int32_t kSubServerException = 3;
inline constexpr int32_t kSubServerClosed = 4;
inline constexpr int32_t kSubSessionChannel = 5;

class CRequestCommand {
public:
    CRequestCommand(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                    std::string content)
        : cmd_(cmd),
          subcmd_(subcmd),
          mimetype_(mimetype),
          version_(version),
          meta_(std::move(meta)),
          content_(std::move(content)) {}
    CRequestCommand(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string content)
        : CRequestCommand(cmd, subcmd, mimetype, version, std::string(), std::move(content)) {}
    CRequestCommand(const CRequestCommand&) = default;
    CRequestCommand& operator=(const CRequestCommand&) = default;
    CRequestCommand(CRequestCommand&&) = default;
    CRequestCommand& operator=(CRequestCommand&&) = default;
    virtual ~CRequestCommand() = default;

    virtual int32_t GetCmd() const { return cmd_; }
    virtual int32_t GetSubCmd() const { return subcmd_; }
    virtual int32_t GetMimeType() const { return mimetype_; }
    virtual int32_t GetVersion() const { return version_; }
    virtual std::string GetMeta() const { return meta_; }
    virtual std::string GetContent() const { return content_; }
    // The stored content without a copy (what GetContent returns, no command overrides it).
    const std::string& ContentBytes() const { return content_; }

private:
    int32_t cmd_;
    int32_t subcmd_;
    int32_t mimetype_;
    int32_t version_;
    std::string meta_;
    std::string content_;
};

// A request content written piece by piece while its frame goes out, for a content too long to be
// held whole. Size() is known before the first piece (the frame's head carries it).
class IContentPieces {
public:
    virtual ~IContentPieces() = default;
    // The bytes all the pieces make together.
    virtual uint64_t Size() const = 0;
    // Replaces `piece` with the next bytes; false (and `piece` empty) when every byte was given.
    virtual bool Next(std::string& piece) = 0;
};

// Requests without parameters: meta and content empty.
#define KESTO_REQUEST_NO_PARAMS(Name, Cmd, Sub, Mime)                               \
    class Name : public CRequestCommand {                                           \
    public:                                                                         \
        Name() : CRequestCommand(Cmd, Sub, Mime, kRequestVersion, std::string()) {} \
    };
// Requests that take the content only (meta empty).
#define KESTO_REQUEST_CONTENT(Name, Cmd, Sub, Mime)                                   \
    class Name : public CRequestCommand {                                             \
    public:                                                                           \
        explicit Name(std::string content)                                            \
            : CRequestCommand(Cmd, Sub, Mime, kRequestVersion, std::move(content)) {} \
    };
// Requests that take the meta only (content empty).
#define KESTO_REQUEST_META(Name, Cmd, Sub, Mime)                                                  \
    class Name : public CRequestCommand {                                                         \
    public:                                                                                       \
        explicit Name(std::string meta)                                                           \
            : CRequestCommand(Cmd, Sub, Mime, kRequestVersion, std::move(meta), std::string()) {} \
    };
// Requests that take meta and content.
#define KESTO_REQUEST_META_CONTENT(Name, Cmd, Sub, Mime)                                               \
    class Name : public CRequestCommand {                                                              \
    public:                                                                                            \
        Name(std::string meta, std::string content)                                                    \
            : CRequestCommand(Cmd, Sub, Mime, kRequestVersion, std::move(meta), std::move(content)) {} \
    };

KESTO_REQUEST_NO_PARAMS(CCapGetPhoneInfoCommand, 0x1, 0x20, 1)
KESTO_REQUEST_CONTENT(CAddContactsCommand, 0x20, 0x20, 1)
KESTO_REQUEST_CONTENT(CDeleteContactsCommand, 0x20, 0x30, 1)
KESTO_REQUEST_META_CONTENT(CContactsRestoreCommand, 0x20, 0x60, 1)
KESTO_REQUEST_META(CRequestSyncContactsCommand, 0x20, 0x70, 1)
KESTO_REQUEST_META_CONTENT(CRequireAddSyncContactCommand, 0x20, 0x71, 1)
KESTO_REQUEST_META_CONTENT(CGroupCommand, 0x20, 0x80, 1)
KESTO_REQUEST_META_CONTENT(CSmsCommand, 0x30, 0x1, 1)
KESTO_REQUEST_META_CONTENT(CSmsSendCommand, 0x30, 0x20, 1)
KESTO_REQUEST_META_CONTENT(CSmsDeleteCommand, 0x30, 0x30, 1)
KESTO_REQUEST_META_CONTENT(CSmsRestoreCommand, 0x30, 0x60, 1)
KESTO_REQUEST_META_CONTENT(CSmsModifyCommand, 0x30, 0x90, 1)
KESTO_REQUEST_META_CONTENT(CFileNewCommand, 0x50, 0x20, 1)
KESTO_REQUEST_META_CONTENT(CFileDeleteCommand, 0x50, 0x30, 1)
KESTO_REQUEST_CONTENT(CFileCommand, 0x50, 0x50, 1)
KESTO_REQUEST_META_CONTENT(CPictureCommand, 0x50, 0x60, 1)
KESTO_REQUEST_META_CONTENT(CMusicCommand, 0x50, 0x70, 1)
KESTO_REQUEST_META_CONTENT(CVideoCommand, 0x50, 0x80, 1)
KESTO_REQUEST_CONTENT(ReqPkgIconCommands, 0x50, 0x90, 0x1000)
KESTO_REQUEST_META_CONTENT(CFileRestoreCommand, 0x50, 0x100, 0x1000)
KESTO_REQUEST_META_CONTENT(CFileBackupCommand, 0x50, 0x110, 0x1000)
KESTO_REQUEST_META_CONTENT(CGetMediaFileCommands, 0x50, 0x130, 0x1000)
KESTO_REQUEST_META_CONTENT(CFilePasteCommand, 0x50, 0x140, 1)
KESTO_REQUEST_META_CONTENT(CSetRingtoneCommand, 0x50, 0x190, 1)
KESTO_REQUEST_META_CONTENT(COfflineMusicCommand, 0x50, 0x200, 1)
KESTO_REQUEST_META_CONTENT(COfflineMusicDeleteCommand, 0x50, 0x201, 1)
KESTO_REQUEST_META_CONTENT(CInstallFileDeleteCommand, 0x50, 0x202, 1)
KESTO_REQUEST_NO_PARAMS(CCapGetAppsCommand, 0x100, 0x1, 1)
KESTO_REQUEST_META_CONTENT(CAppInstallCommand, 0x100, 0x30, 1)
KESTO_REQUEST_META_CONTENT(CAppUninstallCommand, 0x100, 0x31, 1)
KESTO_REQUEST_NO_PARAMS(CAppsListCommand, 0x100, 0x50, 1)
KESTO_REQUEST_META(CAppInfoCommand, 0x100, 0x60, 1)
KESTO_REQUEST_META_CONTENT(SessionChannelCommand, 0x10000, 0x5, 0x100)

#undef KESTO_REQUEST_NO_PARAMS
#undef KESTO_REQUEST_CONTENT
#undef KESTO_REQUEST_META
#undef KESTO_REQUEST_META_CONTENT

// Pull of one phone file: meta {"rfile","position","length","lfile"} (UTF-8), content the phone
// path. Paths arrive as narrow "ANSI" text.
class CLargeFilePullCommand : public CRequestCommand {
public:
    CLargeFilePullCommand(const std::string& phonePath, const std::string& pcPath, uint32_t position,
                          uint32_t length);
};

// One chunk of a push: meta {"rfile","position","length","total","lfile"} (UTF-8), content the
// chunk's bytes.
class CLargeFilePushCommand : public CRequestCommand {
public:
    CLargeFilePushCommand(const std::string& phonePath, const std::string& pcPath, std::string chunk,
                          uint32_t position, uint32_t length, uint32_t total);
    // The meta of such a chunk, for a sender that writes the chunk's bytes from its own buffer.
    static std::string Meta(const std::string& phonePath, const std::string& pcPath, uint32_t position,
                            uint32_t length, uint32_t total);
};

inline constexpr int32_t kSubLargeFilePush = 0x180;

}  // namespace kesto::connection
