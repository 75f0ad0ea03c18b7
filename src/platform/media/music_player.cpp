/*
 * Drives a single GStreamer playbin, which the first successful setup creates and the destructor
 * releases. Open closes the old song and starts the new one under lock_, waits on the bus without
 * that lock, then takes it again to publish the result in ready_, duration_ and stop_. generation_
 * is what ties the two halves together: a Close in between changes it, and the late result is
 * thrown away. Play, Pause, SetVolume and the position calls act only while ready_ is true.
 * Methods ending in Locked expect the caller to hold lock_.
 */
#include "platform/media/music_player.h"

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "platform/media/music_source.h"
#include "platform/os/log.h"

namespace kesto::platform::media {
namespace {

// playbin's "flags": audio, with its own volume element.
constexpr guint kPlayAudio = 0x2;
constexpr guint kPlaySoftVolume = 0x10;
// GStreamer counts time in nanoseconds, so one second is 1,000,000,000 there and 10,000,000 in the
// player's units.
constexpr int64_t kNanosecondsPerUnit = 100;

// Gives back one reference rather than destroying the object, so a holder must own a reference of
// its own.
struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
using ElementRef = std::unique_ptr<GstElement, GstObjectUnref>;
using BusRef = std::unique_ptr<GstBus, GstObjectUnref>;

void InitGstreamer() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// An asynchronous change counts as success here: pausing a new stream usually finishes later, and
// its outcome arrives as a bus message.
bool ChangeState(GstElement* element, GstState state) {
    return gst_element_set_state(element, state) != GST_STATE_CHANGE_FAILURE;
}

// A decoder that is missing or a stream it cannot read means the format is not supported.
bool IsFormatError(GstMessage* message) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    KLOG_DEBUG("the music stream failed: %s", error->message);
    // Resource errors, such as a file that cannot be opened or a server that does not answer, have
    // a domain of their own and so count as plain failures.
    const bool format = error->domain == GST_STREAM_ERROR ||
                        (error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN);
    g_error_free(error);
    return format;
}

}  // namespace

// For example -2000 gives 10^-1 = 0.1 and -600 gives about 0.5; a positive value would exceed 1
// and is clamped to full volume.
double LinearVolume(int32_t hundredthsOfDecibel) {
    if (hundredthsOfDecibel <= -10000) return 0.0;
    return std::clamp(std::pow(10.0, hundredthsOfDecibel / 2000.0), 0.0, 1.0);
}

MusicPlayer::MusicPlayer(MusicPlayerOptions options) : options_(std::move(options)) {}

MusicPlayer::~MusicPlayer() {
    std::lock_guard<std::mutex> guard(lock_);
    // The element has to be in the NULL state before its last reference goes, which CloseLocked
    // sees to.
    CloseLocked();
    if (playbin_) gst_object_unref(playbin_);
}

// Builds the playbin once and keeps it for later songs. Until everything has succeeded it is held
// by a local reference, so a failure leaves playbin_ null and the next Open tries again.
bool MusicPlayer::EnsurePlaybinLocked() {
    if (playbin_) return true;
    InitGstreamer();
    ElementRef playbin(gst_element_factory_make("playbin", nullptr));
    if (!playbin) return false;
    // A new element carries a floating reference; sinking it turns that into one the smart pointer
    // may release.
    gst_object_ref_sink(playbin.get());
    GError* error = nullptr;
    // TRUE exposes the unlinked pads of the description on the bin, so that playbin can connect to
    // it as to a single sink.
    GstElement* sink = gst_parse_bin_from_description(options_.audioSink.c_str(), TRUE, &error);
    if (!sink) {
        g_clear_error(&error);
        return false;
    }
    // The bus is flushed by the player itself: left to the pipeline, stopping it would also drop
    // the message with which Close wakes an Open.
    g_object_set(playbin.get(), "audio-sink", sink, "flags", kPlayAudio | kPlaySoftVolume, "auto-flush-bus", FALSE,
                 nullptr);
    playbin_ = playbin.release();
    return true;
}

void MusicPlayer::CloseLocked() {
    // Advanced even when there is no playbin yet, so that any Open in progress finds its number
    // outdated.
    ++generation_;
    ready_ = false;
    if (!playbin_) return;
    ChangeState(playbin_, GST_STATE_NULL);
    // Wakes an Open that waits for the stream on another thread.
    BusRef bus(gst_element_get_bus(playbin_));
    gst_bus_post(bus.get(), gst_message_new_application(GST_OBJECT(playbin_), gst_structure_new_empty("closed")));
}

void MusicPlayer::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked();
}

bool MusicPlayer::StartPrerollLocked(const std::string& uri) {
    BusRef bus(gst_element_get_bus(playbin_));
    gst_bus_set_flushing(bus.get(), TRUE);  // drops what earlier songs and closes left
    // The bus must also be reopened because FinishOpen leaves it flushing, and a flushing bus
    // refuses messages: the wait would then run until its timeout.
    gst_bus_set_flushing(bus.get(), FALSE);
    g_object_set(playbin_, "uri", uri.c_str(), nullptr);
    return ChangeState(playbin_, GST_STATE_PAUSED);
}

// Runs without lock_, so it uses only the bus, the constant options and the element reference its
// caller holds.
MusicPlayer::Preroll MusicPlayer::WaitForPreroll(GstElement* playbin, bool started) const {
    BusRef bus(gst_element_get_bus(playbin));
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(options_.openTimeout);
    const auto types = static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR |
                                                   GST_MESSAGE_APPLICATION);
    // Messages of other types are discarded on the way. When the start already failed, the timeout
    // is 0: the call only collects an error that is already queued, which still tells an
    // unsupported format from another failure.
    GstMessage* message = gst_bus_timed_pop_filtered(bus.get(), started ? wait.count() : 0, types);
    if (!message) return Preroll::Failed;  // timed out
    Preroll result = Preroll::Failed;      // an error, or closed meanwhile
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE) result = Preroll::Ready;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && IsFormatError(message)) result = Preroll::Unsupported;
    gst_message_unref(message);
    return result;
}

bool MusicPlayer::FinishOpen(uint64_t generation, Preroll preroll) {
    std::lock_guard<std::mutex> guard(lock_);
    // Catches a Close that came after the wait had ended but before this lock was taken. That
    // Close has already stopped the stream, so nothing is logged or undone here.
    if (generation != generation_) return false;  // closed while it was opening
    if (preroll != Preroll::Ready) {
        KLOG_ERROR(preroll == Preroll::Unsupported ? "don't support the audio file format!"
                                                   : "failed to play the music!");
        CloseLocked();
        return false;
    }
    gint64 nanoseconds = 0;
    const bool known = gst_element_query_duration(playbin_, GST_FORMAT_TIME, &nanoseconds);
    // 0 stands for an unknown length, as with some network streams; SeekTargetLocked then sets no
    // upper limit.
    duration_ = known ? nanoseconds / kNanosecondsPerUnit : 0;
    stop_ = -1;
    ready_ = true;
    // Nobody reads the bus while the song plays: drop its messages instead of keeping them.
    BusRef bus(gst_element_get_bus(playbin_));
    gst_bus_set_flushing(bus.get(), TRUE);
    return true;
}

bool MusicPlayer::Open(const std::wstring& source) {
    // Taken before lock_ and held for the whole call, so a second Open queues here while Close and
    // the position calls, which need only lock_, still get through.
    std::lock_guard<std::mutex> serial(openLock_);
    const std::optional<std::string> uri = MusicSourceUri(source, options_.allowedFolders);
    ElementRef playbin;
    uint64_t generation = 0;
    bool started = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The old song is closed even when the new source turns out to be refused.
        CloseLocked();
        if (!uri) {
            KLOG_ERROR("failed to play the music!");
            return false;
        }
        if (!EnsurePlaybinLocked()) return false;
        // A reference of its own keeps the element alive during the wait outside the lock.
        playbin.reset(static_cast<GstElement*>(gst_object_ref(playbin_)));
        // Read after CloseLocked, which advances the number; read earlier, this Open would take
        // its own close for someone else's.
        generation = generation_;
        started = StartPrerollLocked(*uri);
    }
    return FinishOpen(generation, WaitForPreroll(playbin.get(), started));
}

bool MusicPlayer::Play() {
    std::lock_guard<std::mutex> guard(lock_);
    return ready_ && ChangeState(playbin_, GST_STATE_PLAYING);
}

bool MusicPlayer::Pause() {
    std::lock_guard<std::mutex> guard(lock_);
    return ready_ && ChangeState(playbin_, GST_STATE_PAUSED);
}

bool MusicPlayer::Stop() {
    // The pipeline stays prerolled and ready_ stays true, so Play resumes without another Open.
    return Pause();
}

bool MusicPlayer::SetVolume(int32_t hundredthsOfDecibel) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!ready_) return false;
    g_object_set(playbin_, "volume", LinearVolume(hundredthsOfDecibel), nullptr);
    return true;
}

int64_t MusicPlayer::GetDuration() const {
    std::lock_guard<std::mutex> guard(lock_);
    return duration_;
}

int64_t MusicPlayer::GetPosition() const {
    std::lock_guard<std::mutex> guard(lock_);
    gint64 nanoseconds = 0;
    if (!ready_ || !gst_element_query_position(playbin_, GST_FORMAT_TIME, &nanoseconds)) return -1;
    return nanoseconds / kNanosecondsPerUnit;
}

// Turns a request into a position from 0 up to the known duration. With a base of 30,000,000 (3
// s), a relative offset of -50,000,000 gives -20,000,000, which becomes 0. `offset` must not be
// null.
int64_t MusicPlayer::SeekTargetLocked(const int64_t* offset, bool absolute, int64_t base) const {
    const int64_t target = std::max<int64_t>(0, absolute ? *offset : base + *offset);
    return duration_ > 0 ? std::min(target, duration_) : target;
}

bool MusicPlayer::SetPosition(const int64_t* current, const int64_t* stop, bool absolute) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!ready_) return false;
    gint64 position = 0;
    // Only a relative move of the current position needs to know where the song is; if that is
    // unknown, the seek is given up.
    if (current && !absolute && !gst_element_query_position(playbin_, GST_FORMAT_TIME, &position)) return false;
    // Without an earlier stop position the end of the song is the base: at a duration of 180 s, a
    // relative stop of -30 s gives 150 s, and the same request again gives 120 s.
    const int64_t stopBase = stop_ >= 0 ? stop_ : duration_;
    const int64_t newCurrent = current ? SeekTargetLocked(current, absolute, position / kNanosecondsPerUnit) : -1;
    const int64_t newStop = stop ? SeekTargetLocked(stop, absolute, stopBase) : -1;
    // For a null pointer the seek type is NONE, so GStreamer ignores the -100 that the -1
    // placeholder becomes.
    const bool sought = gst_element_seek(playbin_, 1.0, GST_FORMAT_TIME,
                                         static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                         current ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
                                         newCurrent * kNanosecondsPerUnit, stop ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
                                         newStop * kNanosecondsPerUnit);
    // Kept only after a successful seek, so that the next relative stop starts from a position
    // really in force.
    if (sought && stop) stop_ = newStop;
    return sought;
}

}  // namespace kesto::platform::media
