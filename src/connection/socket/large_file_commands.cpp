/*
 * Builds the commands that move a large file in pieces, each described by a JSON meta with both
 * paths, the position and the length. A pull only asks for a piece, while a push carries its bytes
 * as content and adds the file's total size.
 */
#include "connection/socket/link_json.h"
#include "connection/socket/link_text.h"
#include "connection/socket/request_command.h"

namespace kesto::connection {

CLargeFilePullCommand::CLargeFilePullCommand(const std::string& phonePath, const std::string& pcPath,
                                             uint32_t position, uint32_t length)
    : CRequestCommand(kCmdFiles, 0x170, kMimeRawBytes, kRequestVersion,
                      AnsiToUtf8(JsonObjectWriter()
                                     .Add("rfile", phonePath)
                                     .Add("position", position)
                                     .Add("length", length)
                                     .Add("lfile", pcPath)
                                     .Text()),
                      phonePath) {}

// The chunk is taken by value and moved on, so a caller that moves it in avoids a copy. Its size
// is not compared with length; the caller keeps the two equal.
CLargeFilePushCommand::CLargeFilePushCommand(const std::string& phonePath, const std::string& pcPath,
                                             std::string chunk, uint32_t position, uint32_t length,
                                             uint32_t total)
    : CRequestCommand(kCmdFiles, kSubLargeFilePush, kMimeRawBytes, kRequestVersion,
                      Meta(phonePath, pcPath, position, length, total), std::move(chunk)) {}

// Runs while the base class is still being initialised, so it may use only its arguments. The last
// 500 bytes of a 2500-byte file have position 2000, length 500 and total 2500.
std::string CLargeFilePushCommand::Meta(const std::string& phonePath, const std::string& pcPath,
                                        uint32_t position, uint32_t length, uint32_t total) {
    return AnsiToUtf8(JsonObjectWriter()
                          .Add("rfile", phonePath)
                          .Add("position", position)
                          .Add("length", length)
                          .Add("total", total)
                          .Add("lfile", pcPath)
                          .Text());
}

}  // namespace kesto::connection
