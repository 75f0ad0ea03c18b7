/*
 * Cuts one channel's byte stream into whole frames and hands each one that parses to the owner.
 * ReadProtobufPacket drives the rest: a header check finds the frame length, bytes that start no
 * header are skipped, the body is gathered, and the finished frame is dispatched. The state, the
 * expected length and the partial frame outlive a run, so a frame may be spread over several
 * socket reads.
 */
#include "connection/socket/received_data_buffer.h"

#include <algorithm>

#include "foundation/log.h"

namespace kesto::connection {

void PendingBytes::Append(std::string_view bytes) {
    // Compacting here, and not while consuming, keeps views from Peek usable until the next Append
    // or Clear.
    Compact();
    data_.insert(data_.end(), bytes.begin(), bytes.end());
}

std::string_view PendingBytes::Peek(size_t max) const {
    return {data_.data() + head_, std::min(max, Size())};
}

size_t PendingBytes::ConsumeInto(std::string& out, size_t max) {
    const size_t n = std::min(max, Size());
    out.append(data_.data() + head_, n);
    head_ += n;
    return n;
}

size_t PendingBytes::Drop(size_t max) {
    const size_t n = std::min(max, Size());
    head_ += n;
    return n;
}

void PendingBytes::Clear() {
    data_.clear();
    head_ = 0;
}

void PendingBytes::Compact() {
    if (head_ == 0) return;
    if (head_ == data_.size()) {
        // Storage is moved only when at least 64 KiB and half of it are consumed. With 100 KiB of
        // 150 KiB taken, 50 KiB move to the front; with 100 KiB of 300 KiB taken, nothing moves
        // yet.
        data_.clear();
    } else if (head_ >= 64 * 1024 && head_ * 2 >= data_.size()) {
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(head_));
    } else {
        return;
    }
    head_ = 0;
}

ReceivedDataBuffer::ReceivedDataBuffer(IReceivedDataOwner& owner, uint64_t maxFrameBytes)
    : owner_(owner), maxFrameBytes_(maxFrameBytes) {}

ReceivedDataBuffer::~ReceivedDataBuffer() { Reset(); }

void ReceivedDataBuffer::Reset() {
    std::string().swap(frame_);
    state_ = 0;
    expected_ = 0;
}

// Only peeks: the header stays pending, and ReadBody later copies it into the frame, so expected_
// counts header and body together.
ReceivedDataBuffer::Check ReceivedDataBuffer::CheckHeader() {
    const FrameHeader header = PeekFrameHeader(owner_.Pending().Peek(kMaxFrameHeaderBytes), maxFrameBytes_);
    switch (header.status) {
        case HeaderStatus::Found:
            expected_ = header.frameBytes;
            return Check::Found;
        case HeaderStatus::Incomplete:
            return Check::Incomplete;
        case HeaderStatus::NotAHeader:
            return Check::NoHeader;
        case HeaderStatus::TooLarge:
            KLOG_ERROR("the [%s] channel received a frame header of %llu bytes, above the limit of %llu!",
                       owner_.ChannelName().c_str(), static_cast<unsigned long long>(header.frameBytes),
                       static_cast<unsigned long long>(maxFrameBytes_));
            // Both the pending bytes and the frame state are emptied before the owner is told, so
            // its callback finds nothing left of the refused frame.
            owner_.Pending().Clear();
            Reset();
            owner_.OnFrameTooLarge(header.frameBytes);
            return Check::TooLarge;
    }
    return Check::Incomplete;
}

void ReceivedDataBuffer::DiscardPending() {
    // The first pending byte starts no header: drop everything up to the next place where one may
    // begin. Looking through all that is pending, not a block of it, keeps a frame wherever the
    // reads happened to end.
    PendingBytes& pending = owner_.Pending();
    // The loop in ReadProtobufPacket relies on this dropping at least one byte after NoHeader;
    // otherwise it would test the same byte forever.
    pending.Drop(NextHeaderCandidate(pending.Peek(pending.Size())));
}

void ReceivedDataBuffer::ReadBody() {
    PendingBytes& pending = owner_.Pending();
    if (expected_ > 0 && frame_.capacity() < expected_) frame_.reserve(expected_);
    while (expected_ > 0 && frame_.size() < expected_) {
        if (pending.Empty()) break;
        // Never takes more than the frame still lacks, so the next frame's bytes stay pending. A
        // frame of 10000 bytes is taken as 4096, 4096 and 1808.
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(expected_ - frame_.size(), kReadBlockBytes));
        if (pending.ConsumeInto(frame_, want) == 0) break;
    }
    if (expected_ > 0 && frame_.size() == expected_) DispatchPacket();
}

std::unique_ptr<KestoTransportPacket> ReceivedDataBuffer::ParsePacket(std::string_view frame) {
    return ParseFramePacket(frame);
}

void ReceivedDataBuffer::DispatchPacket() {
    {
        // OnPacket runs under this non-recursive lock, so it must not lead back into
        // DispatchPacket on the same buffer.
        std::lock_guard<std::mutex> guard(lock_);
        if (auto packet = ParsePacket(frame_)) owner_.OnPacket(*packet);
    }
    // A frame that did not parse counts too; its length was known, so the stream continues at the
    // next header.
    ++framesCompleted_;
    frame_.clear();
    // One very large frame must not keep its memory for the life of the channel.
    if (frame_.capacity() > 1024 * 1024) std::string().swap(frame_);
    state_ = 0;
    expected_ = 0;
}

void ReceivedDataBuffer::ReadProtobufPacket() {
    if (state_ != 1 && owner_.Pending().Empty()) {
        KLOG_DEBUG("ReceivedDataBuffer - no data be received, will close it!");
        return;
    }
    for (int index = 1;; ++index) {
        if (state_ != 1) {
            Check check = CheckHeader();
            // Rubbish: drop it up to each place where a header may begin, until one is there.
            while (check == Check::NoHeader && !owner_.Pending().Empty()) {
                DiscardPending();
                check = CheckHeader();
            }
            if (check != Check::Found) return;
            state_ = 1;
        }
        ReadBody();
        KLOG_DEBUG("ReadProtobufPacket index=%d", index);
        // DispatchPacket sets the state back to 0, so a 1 here means that the body is still short.
        if (state_ == 1) return;  // the frame in progress waits for more bytes
    }
}

}  // namespace kesto::connection
