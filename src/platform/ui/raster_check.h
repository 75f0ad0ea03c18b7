#pragma once
// Checks of picture files from outside that the kit's decoder makes besides its loaders' own: a
// BMP's headers before the loader is given it, a JPEG's end as its bytes go to the loader.

#include <cstdint>
#include <string_view>

namespace DuiLib {

// For a file that begins "BM": true when its headers lie within the file (`head` is the start of
// the file, `fileSize` its length). The BMP loader sizes its buffers by the header's own fields
// before it has the bytes (a 70-byte file announcing its pixels 2 GiB in had it allocate 2 GiB; a
// 95-byte one announcing a palette of 4 billion colours, 4 GiB), so a BMP is taken only with an
// info header of a known length (12 to 124 bytes), its pixels after that header and no further
// than the file's end, and, for a picture of 8 bits a pixel or fewer, a palette of at most as many
// colours as its pixels can name.
bool BmpHeadersWithinFile(std::string_view head, std::uintmax_t fileSize);

// Follows a JPEG's markers through its bytes, given in pieces from its first: Ended() once its
// end-of-image marker came (what follows it, such as a video a camera appends, is not looked at).
// The JPEG loader takes a file cut anywhere after its header for a whole picture, the rows it
// lacks filled in grey, so a JPEG is taken only when its markers lead to that marker: segments by
// their lengths, a scan's coded bytes up to the next marker that is not a restart.
class JpegEndFinder {
public:
    void Feed(std::string_view bytes);
    bool Ended() const { return state_ == State::kEnded; }

private:
    enum class State {
        kPrefix, kCode, kLengthHigh, kLengthLow, kSegment, kScan, kScanPrefix, kEnded, kBroken
    };
    State state_ = State::kPrefix;
    std::uint32_t left_ = 0;  // bytes of the segment still to pass
    bool scanFollows_ = false;  // the segment is a scan's header: its coded bytes come next
};

}  // namespace DuiLib
