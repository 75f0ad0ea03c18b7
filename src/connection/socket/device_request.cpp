// Requests on a connection of their own, and the large-file transfers built on them.

#include <sys/stat.h>

#include <boost/thread/exceptions.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/large_file_transfer.h"
#include "connection/socket/request_connection.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kesto::connection {

namespace {

// Calls exactly one of the three outcome callbacks, then OnTransferFinished with the final code. A
// cancelled request holding ERR_NONE or ERR_EXCEPTION ends with ERR_CANCELED; another code, such
// as ERR_INTERRUPTED, is kept but still reported through OnTransferCanceled.
void ReportOutcome(IProcessorHandler& handler) {
    // A cancelled request never ends as a success, even when its handler finished on the cancel.
    if (handler.IsCanceled() &&
        (handler.GetErrorCode() == ERR_NONE || handler.GetErrorCode() == ERR_EXCEPTION))
        handler.SetErrorCode(ERR_CANCELED);
    if (handler.IsCanceled()) {
        handler.OnTransferCanceled();
    } else if (handler.GetErrorCode() != 0) {
        handler.OnTransferFailed();
    } else {
        handler.OnTransferSucceeded();
    }
    handler.OnTransferFinished(handler.GetErrorCode());
}

std::string Ansi(const std::wstring& text) {
    return kesto::platform::EncodeFromWide(text, kesto::platform::Charset::Gb18030);
}

}  // namespace

void DeviceConnectionManager::DoRequest(const CRequestCommand* command, IProcessorHandler* handler) {
    DoRequest(command, nullptr, handler);
}

void DeviceConnectionManager::DoRequest(const CRequestCommand* command, IContentPieces& content,
                                        IProcessorHandler* handler) {
    DoRequest(command, &content, handler);
}

// Connects, sends and reads the response on the calling thread, then reports the outcome, also
// after an exception. A null handler or command returns early with no callback at all. The error
// code is not reset here, so a caller that reuses a handler clears it first, as PullFile does.
void DeviceConnectionManager::DoRequest(const CRequestCommand* command, IContentPieces* content,
                                        IProcessorHandler* handler) {
    if (!handler) {
        KLOG_ERROR("handler is not valid!");
        return;
    }
    if (!command) return;
    try {
        // Given requests_ so that Shutdown, which closes the registry, can make a request in
        // flight fail.
        RequestConnection connection(settings_, handler, &requests_);
        connection.ConnectSocket(GetHost(), GetPort());
        if (content)
            connection.SendFrame(*command, *content);
        else
            connection.SendTo(*command);
        connection.ReadResponse(*handler, true, false);
    } catch (const boost::thread_interrupted&) {
        KLOG_DEBUG("The request has been canceled!");
        handler->SetErrorCode(ERR_INTERRUPTED);
    } catch (const std::exception& e) {
        KLOG_ERROR("Exception in DoRequest(): %s, cmd = %d, subcmd = %d\n", e.what(), command->GetCmd(),
                   command->GetSubCmd());
        handler->SetErrorCode(ERR_EXCEPTION);
    }
    ReportOutcome(*handler);
}

void DeviceConnectionManager::PullFile(const std::wstring& phonePath, const std::wstring& pcPath,
                                       SyncFileDownloadHandler* handler) {
    if (!handler) {
        KLOG_ERROR("SyncFileDownloadHandler can not be NULL!");
        return;
    }
    handler->SetErrorCode(0);
    handler->SetTargetPath(kesto::platform::FsPath(pcPath));
    // A local command is enough because DoRequest blocks until the request is over.
    const CLargeFilePullCommand command(Ansi(phonePath), Ansi(pcPath), 0, 0);
    handler->OnTransferStarted();
    DoRequest(&command, handler);
}

// Sends the file as a series of frames over one connection, waiting for a response after each, and
// lets the handler pause or cancel between chunks. Failures inside the try block become error
// codes, which ReportOutcome turns into callbacks.
void DeviceConnectionManager::PushFile(const std::wstring& phonePath, const std::wstring& pcPath,
                                       SyncFileUploadHandler* handler) {
    if (!handler) {
        KLOG_ERROR("handler is not valid!");
        return;
    }
    handler->SetErrorCode(0);
    handler->OnTransferStarted();
    const std::filesystem::path local = kesto::platform::FsPath(pcPath);
    std::error_code ec;
    // A missing file is reported before a connection is opened. The error_code overload keeps a
    // failed lookup from throwing outside the try block.
    if (!std::filesystem::is_regular_file(local, ec)) {
        handler->SetErrorCode(ERR_PUSH_FILE_MISSING);
        handler->OnTransferFailed();
        handler->OnTransferFinished(ERR_PUSH_FILE_MISSING);
        return;
    }
    const std::string phone = Ansi(phonePath);
    const std::string pc = Ansi(pcPath);
    try {
        RequestConnection connection(settings_, handler, &requests_);
        connection.ConnectSocket(GetHost(), GetPort());
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            platform::OpenRegularFileStream(local, platform::LinkAtName::kFollow), &std::fclose);
        // The size is taken from the open stream, so it belongs to the very file that is read
        // below.
        struct stat status {};
        if (!file || ::fstat(::fileno(file.get()), &status) != 0)
            throw std::runtime_error("failed to open file!");
        const uint64_t size = static_cast<uint64_t>(status.st_size);
        // Positions and sizes are 32-bit: 4294967295 bytes still pass, 4294967296 do not.
        if (size > std::numeric_limits<uint32_t>::max())
            throw std::runtime_error("the file is 4 GiB or larger and cannot be pushed");
        const uint32_t total = static_cast<uint32_t>(size);
        // A chunk size of zero or less becomes 1, since the loop would otherwise never advance.
        const uint32_t chunkSize = static_cast<uint32_t>(std::max<int32_t>(handler->ChunkSize(), 1));
        // One buffer for the whole transfer: a fresh one per chunk would be handed back to the
        // system and faulted in again every time.
        const auto chunk = std::make_unique_for_overwrite<char[]>(std::min<uint32_t>(chunkSize, total));
        // With a total of 2500 and chunks of 1000, the positions are 0, 1000 and 2000 and the
        // lengths 1000, 1000 and 500. position never passes total, so the subtraction cannot wrap.
        for (uint32_t position = 0; position < total;) {
            const uint32_t chunkLength = std::min<uint32_t>(chunkSize, total - position);
            // A short read means a read error or a file that shrank after fstat; the frame's
            // length would no longer match its data, so the transfer stops.
            if (std::fread(chunk.get(), 1, chunkLength, file.get()) != chunkLength)
                throw std::runtime_error("failed to read file!");
            connection.SendFrame(kCmdFiles, kSubLargeFilePush, kMimeRawBytes, kRequestVersion,
                                 CLargeFilePushCommand::Meta(phone, pc, position, chunkLength, total),
                                 std::string_view(chunk.get(), chunkLength));
            connection.ReadResponse(*handler, position == 0, true);
            position += chunkLength;
            KLOG_DEBUG("PushFile() sent %u of %u bytes", position, total);
            // Checked before the pause, so that a transfer that has failed or finished does not
            // wait for a resume.
            if (handler->GetErrorCode() != 0 || handler->IsFinished()) break;
            if (handler->IsPaused()) {
                handler->OnTransferPaused();
                handler->WaitWhilePaused();
                handler->OnTransferResumed();
            }
            // Checked after the pause, so that a cancel made while paused stops the next chunk
            // from going out.
            if (handler->IsCanceled()) {
                handler->SetErrorCode(ERR_CANCELED);
                break;
            }
        }
        // An empty file sends no frame and so has no acknowledgement to wait for; total > 0 keeps
        // it out of this check.
        if (handler->GetErrorCode() == 0 && !handler->IsFinished() && total > 0 && !handler->IsCanceled()) {
            // Every chunk went out but the phone never acknowledged the whole file.
            handler->SetErrorCode(ERR_CONNECTION);
        }
    } catch (const boost::thread_interrupted&) {
        KLOG_DEBUG("The request has been canceled!");
        handler->SetErrorCode(ERR_INTERRUPTED);
    } catch (const std::exception& e) {
        KLOG_ERROR("Exception in PushFile(): %s\n", e.what());
        handler->SetErrorCode(ERR_EXCEPTION);
    }
    ReportOutcome(*handler);
}

}  // namespace kesto::connection
