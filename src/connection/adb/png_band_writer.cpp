#include "connection/adb/png_band_writer.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace kesto::connection {

namespace {

// A band of about this many filtered bytes (at least one row): small enough that the last band,
// encoded after the last pixel arrived, costs little; large enough that flushes cost nothing.
constexpr std::size_t kBandBytes = 256 * 1024;
// Screenshots are written often and read once: ISA-L's level 1 (faster than zlib's fastest and
// smaller on screens) with one cheap filter.
constexpr int kLevel = 1;
constexpr unsigned char kSubFilter = 1;
// zlib's header for a 32 KiB window at the fastest level (a multiple of 31, as the format asks).
constexpr unsigned char kZlibHeader[2] = {0x78, 0x01};

void PutBe32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

bool WriteChunk(std::FILE* file, const char type[4], const unsigned char* data, std::size_t size) {
    unsigned char head[8], tail[4];
    PutBe32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = crc32_gzip_refl(0, head + 4, 4);  // the CRC-32 of zlib and PNG
    if (size > 0) crc = crc32_gzip_refl(crc, data, size);
    PutBe32(tail, crc);
    return std::fwrite(head, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
           std::fwrite(tail, 1, 4, file) == 4;
}

// The processors this process may run on (its affinity mask, as taskset sets it).
unsigned UsableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

// Signature, the 8-bit RGB header and a white background.
bool WriteHead(std::FILE* file, uint32_t width, uint32_t height) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char ihdr[13] = {};
    PutBe32(ihdr, width);
    PutBe32(ihdr + 4, height);
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // RGB; compression, filter method and interlace stay 0
    const unsigned char white[6] = {0, 255, 0, 255, 0, 255};
    return std::fwrite(kSignature, 1, 8, file) == 8 && WriteChunk(file, "IHDR", ihdr, sizeof ihdr) &&
           WriteChunk(file, "bKGD", white, sizeof white);
}

// Bytes always written before they are read (a band's filtered rows, its deflated bytes): left
// unset when they grow, so only the pages written are faulted in (a band deflates to a tenth of
// the room it is given). Growing drops the contents.
class ScratchBytes {
public:
    void resize(std::size_t n) {
        if (n > capacity_) bytes_.reset(new unsigned char[capacity_ = n]);
        size_ = n;
    }
    unsigned char* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace

void PngBandWriter::SubFilter(const unsigned char* rgb, std::size_t n, unsigned char* out) {
    for (std::size_t i = 0; i < n && i < 3; ++i) out[i] = rgb[i];
    for (std::size_t i = 3; i < n; ++i) out[i] = static_cast<unsigned char>(rgb[i] - rgb[i - 3]);
}

// One thread's buffers and deflate state, reused for every band it encodes.
struct PngBandWriter::Band {
    isal_zstream z{};
    ScratchBytes filtered, out;
    uint32_t filteredSize = 0;
    std::vector<unsigned char> level = std::vector<unsigned char>(ISAL_DEF_LVL1_DEFAULT);  // match state
    std::size_t outSize = 0;
    uint32_t adler = 1;
};

PngBandWriter::PngBandWriter(const std::string& path, uint32_t width, uint32_t height, RowConverter convert,
                             unsigned maxThreads)
    : width_(width), height_(height), convert_(std::move(convert)) {
    bandRows_ = RowsPerBand(width, height);
    bands_ = (height + bandRows_ - 1) / bandRows_;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_ || !WriteHead(file_, width, height)) {
        failed_ = true;
        return;
    }
    const unsigned threads = std::clamp(UsableProcessors(), 1u, std::max(maxThreads, 1u));
    for (unsigned i = 0; i < std::min(threads, bands_); ++i) threads_.emplace_back([this] { Work(); });
}

PngBandWriter::~PngBandWriter() {
    Stop();
    if (file_) std::fclose(file_);
}

uint32_t PngBandWriter::RowsPerBand(uint32_t width, uint32_t height) {
    const std::size_t rowBytes = 1 + std::size_t(width) * 3;
    return static_cast<uint32_t>(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, std::max<uint32_t>(height, 1)));
}

void PngBandWriter::Available(uint32_t rows) {
    std::lock_guard lock(mutex_);
    const bool newBand = rows / bandRows_ != available_ / bandRows_ || rows >= height_;
    available_ = std::max(available_, std::min(rows, height_));
    if (newBand) changed_.notify_all();
}

bool PngBandWriter::WaitWritten(uint32_t bands) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return written_ >= bands || failed_ || stopped_; });
    return written_ >= bands;
}

int PngBandWriter::Finish() {
    for (auto& thread : threads_) thread.join();
    threads_.clear();
    bool ok = !failed_ && written_ == bands_ && WriteChunk(file_, "IEND", nullptr, 0);
    if (file_ && std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    return ok ? 0 : -1;
}

void PngBandWriter::Abandon() { Stop(); }

void PngBandWriter::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    for (auto& thread : threads_) thread.join();
    threads_.clear();
}

void PngBandWriter::Work() {
    Band band;
    for (;;) {
        uint32_t index = 0;
        {
            std::lock_guard lock(mutex_);
            if (failed_ || stopped_ || nextBand_ == bands_) return;
            index = nextBand_++;
        }
        const uint32_t end = std::min(height_, (index + 1) * bandRows_);
        if (!WaitForRows(end)) return;
        if (!Encode(index, band) || !WriteInTurn(index, band)) {
            std::lock_guard lock(mutex_);
            failed_ = true;
            changed_.notify_all();
            return;
        }
    }
}

bool PngBandWriter::WaitForRows(uint32_t rows) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return available_ >= rows || failed_ || stopped_; });
    return !failed_ && !stopped_;
}

// Converts, filters and deflates the band's rows into band.out (with the zlib header in front of
// the first band); the last band finishes the deflate stream, the others end on a byte boundary.
bool PngBandWriter::Encode(uint32_t index, Band& band) {
    const uint32_t first = index * bandRows_, last = std::min(height_, first + bandRows_);
    const std::size_t rowBytes = 1 + std::size_t(width_) * 3;
    const auto size = static_cast<uint32_t>((last - first) * rowBytes);
    band.filtered.resize(size + 1);  // the converter may write one byte past the last row
    band.filteredSize = size;
    for (uint32_t y = first; y < last; ++y) {
        unsigned char* out = band.filtered.data() + (y - first) * rowBytes;
        convert_(y, out + 1);  // its spare byte is the next row's filter type, set next
        out[0] = kSubFilter;
    }
    band.adler = isal_adler32(1, band.filtered.data(), size);
    const std::size_t start = index == 0 ? sizeof kZlibHeader : 0;
    band.out.resize(start + size + size / 8 + 1024 + 4);  // beyond a stored block's size; + checksum
    std::memcpy(band.out.data(), kZlibHeader, start);
    isal_deflate_stateless_init(&band.z);
    band.z.level = kLevel;
    band.z.level_buf = band.level.data();
    band.z.level_buf_size = static_cast<uint32_t>(band.level.size());
    band.z.next_in = band.filtered.data();
    band.z.avail_in = size;
    band.z.next_out = band.out.data() + start;
    band.z.avail_out = static_cast<uint32_t>(band.out.size() - start - 4);
    const bool lastBand = last == height_;
    band.z.end_of_stream = lastBand ? 1 : 0;
    band.z.flush = lastBand ? NO_FLUSH : FULL_FLUSH;
    if (isal_deflate_stateless(&band.z) != COMP_OK) return false;
    band.outSize = band.out.size() - 4 - band.z.avail_out;
    return true;
}

// Waits until the bands before this one are in the file, then appends it as one IDAT chunk (the
// last one with the checksum of the whole stream).
bool PngBandWriter::WriteInTurn(uint32_t index, Band& band) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return written_ == index || failed_ || stopped_; });
        if (failed_ || stopped_) return false;
        adler_ = static_cast<uint32_t>(adler32_combine(adler_, band.adler, static_cast<z_off_t>(band.filteredSize)));
    }
    if (index + 1 == bands_) {
        PutBe32(band.out.data() + band.outSize, adler_);
        band.outSize += 4;
    }
    const bool ok = WriteChunk(file_, "IDAT", band.out.data(), band.outSize);
    std::lock_guard lock(mutex_);
    if (ok) ++written_;
    changed_.notify_all();
    return ok;
}

}  // namespace kesto::connection
