#pragma once
// A 24-bit RGB PNG written while its rows arrive: the picture is cut into bands of rows, and a few
// threads each filter ("sub") and deflate a band on its own as soon as its rows are in place.
// Every band but the last ends with a full flush (byte-aligned, no look-back into the band
// before), so the bands written one after the other make one ordinary zlib stream (its checksum
// combined from the bands'), one IDAT chunk per band.
// Memory: a filtered band and its deflated bytes per thread, whatever the picture's size.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kesto::connection {

class PngBandWriter {
public:
    // Writes row y at `out` as packed RGB put through the "sub" filter (each byte minus the same
    // byte of the pixel to its left; SubFilter does it for RGB rows): 3 x width bytes, with room
    // for one byte more. Called only for rows made available.
    using RowConverter = std::function<void(uint32_t y, unsigned char* out)>;

    // The "sub" filter of a packed RGB row of n bytes.
    static void SubFilter(const unsigned char* rgb, std::size_t n, unsigned char* out);

    // Starts writing the file on up to `maxThreads` threads (no more than the processors this
    // process may use); rows are encoded once Available() has counted them in.
    PngBandWriter(const std::string& path, uint32_t width, uint32_t height, RowConverter convert,
                  unsigned maxThreads = 4);
    ~PngBandWriter();  // abandons an unfinished picture
    PngBandWriter(const PngBandWriter&) = delete;
    PngBandWriter& operator=(const PngBandWriter&) = delete;

    // The rows of every band but the last, for a picture of this shape.
    static uint32_t RowsPerBand(uint32_t width, uint32_t height);

    // Rows [0, rows) can be read by the converter from now on.
    void Available(uint32_t rows);
    // Waits until the first `bands` bands are in the file (their rows are no longer read): false
    // when writing failed or stopped.
    bool WaitWritten(uint32_t bands);
    // Waits for the last band: 0, or -1 when the file could not be made or written.
    int Finish();
    // Stops the threads without completing the file (the caller removes it).
    void Abandon();

private:
    struct Band;
    void Work();
    bool WaitForRows(uint32_t rows);
    bool Encode(uint32_t index, Band& band);
    bool WriteInTurn(uint32_t index, Band& band);
    void Stop();

    uint32_t width_, height_, bandRows_, bands_;
    RowConverter convert_;
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint32_t available_ = 0;   // rows the converter may read
    uint32_t nextBand_ = 0;    // the next band a thread takes
    uint32_t written_ = 0;     // bands in the file so far
    uint32_t adler_ = 1;       // of the filtered bytes written so far
    bool failed_ = false, stopped_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kesto::connection
