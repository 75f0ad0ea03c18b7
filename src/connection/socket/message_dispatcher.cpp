/*
 * Routes each incoming packet to the processors registered for it and owns those processors.
 * Dispatch walks the primary list and then the secondary one, and Deliver compares the numbers,
 * converts the text and makes the call. One mutex guards both lists and stays held while a
 * processor runs, so no processor is deleted in the middle of a call. In return, a processor must
 * not call the locking methods of the same dispatcher from Process, because the mutex is not
 * recursive.
 */
#include "connection/socket/message_dispatcher.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "connection/socket/link_text.h"
#include "connection/socket/request_command.h"
#include "foundation/log.h"

namespace kesto::connection {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The charset name is compared without regard to case. A name not listed here, the empty one
// included, gives ANSI text.
std::string ConvertContent(const std::string& utf8, const std::string& charset) {
    const std::string name = Lower(charset);
    if (name == "u" || name == "unicode") return Utf8ToUtf16LeBytes(utf8);
    if (name == "utf8" || name == "utf-8") return utf8;
    return Utf8ToAnsi(utf8);
}

}  // namespace

CMessageDispatcher::~CMessageDispatcher() {
    ClearProcessors();
    ClearSecondaryProcessors();
}

bool CMessageDispatcher::Deliver(const KestoTransportPacket& packet, ICommandProcessor& processor) {
    const int32_t cmd = packet.cmd();
    const int32_t subcmd = packet.subcmd();
    const int32_t version = packet.version();
    const int32_t mimetype = packet.mimetype();
    if (processor.GetCmd() != cmd || processor.GetSubCmd() != subcmd || processor.GetVersion() != version ||
        processor.GetMimeType() != mimetype)
        return false;
    try {
        // Raw packets skip conversion altogether, so their meta stays as received too. For other
        // types the processor's charset affects the content alone; the meta is turned into ANSI
        // text.
        if (mimetype == kMimeRawBytes) {
            processor.Process(cmd, subcmd, mimetype, version, packet.meta(), packet.content());
        } else {
            const std::string content = ConvertContent(packet.content(), processor.GetContentCharset());
            processor.Process(cmd, subcmd, mimetype, version, Utf8ToAnsi(packet.meta()), content);
        }
    } catch (const std::exception& e) {
        // A failure is logged and still counts as delivered, so Dispatch does not offer the packet
        // to a later processor in the same list.
        KLOG_ERROR("a processor failed on a packet (cmd=%d, subcmd=%d): %s", cmd, subcmd, e.what());
    }
    return true;
}

void CMessageDispatcher::Dispatch(const KestoTransportPacket& packet) {
    std::lock_guard<std::mutex> guard(lock_);
    for (ICommandProcessor* processor : primary_) {
        if (Deliver(packet, *processor)) break;
    }
    for (ICommandProcessor* processor : secondary_) {
        if (Deliver(packet, *processor)) break;
    }
}

bool CMessageDispatcher::Contains(ICommandProcessor* processor) {
    std::lock_guard<std::mutex> guard(lock_);
    return std::find(primary_.begin(), primary_.end(), processor) != primary_.end();
}

// Detach comes before delete so that a processor can let go of its callback first.
void CMessageDispatcher::Clear(std::list<ICommandProcessor*>& list) {
    while (!list.empty()) {
        ICommandProcessor* processor = list.front();
        processor->Detach();
        delete processor;
        list.pop_front();
    }
}

void CMessageDispatcher::ClearProcessors() {
    std::lock_guard<std::mutex> guard(lock_);
    Clear(primary_);
}

void CMessageDispatcher::ClearSecondaryProcessors() {
    std::lock_guard<std::mutex> guard(lock_);
    Clear(secondary_);
}

// Takes ownership of the pointer. Add a processor once and to one list, since each entry is
// deleted separately. Null is ignored.
void CMessageDispatcher::AddProcessor(ICommandProcessor* processor) {
    if (!processor) return;
    std::lock_guard<std::mutex> guard(lock_);
    primary_.push_back(processor);
}

void CMessageDispatcher::AddProcessorFirst(ICommandProcessor* processor) {
    if (!processor) return;
    std::lock_guard<std::mutex> guard(lock_);
    primary_.push_front(processor);
}

void CMessageDispatcher::AppendProcessor(ICommandProcessor* processor) { AddProcessor(processor); }

// Searches the primary list alone; a pointer not found there is left untouched and not deleted.
void CMessageDispatcher::RemoveProcessor(ICommandProcessor* processor) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = std::find(primary_.begin(), primary_.end(), processor);
    if (it == primary_.end()) return;
    (*it)->Detach();
    delete *it;
    primary_.erase(it);
}

void CMessageDispatcher::AddSecondaryProcessor(ICommandProcessor* processor) {
    if (!processor) return;
    std::lock_guard<std::mutex> guard(lock_);
    secondary_.push_back(processor);
}

}  // namespace kesto::connection
